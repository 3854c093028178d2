#include "app/ox_image_operation.h"

#include <wincodec.h>

#include <cstring>

#include "actions/ox_com.h"
#include "core/result_codes.h"

namespace {

// A banner is a few hundred pixels wide: anything beyond this many pixels
// over all frames is not one, and would only exhaust a 32-bit process.
const uint64_t kMostPixels = 32u * 1024u * 1024u;
// Browsers show a GIF frame of no or almost no delay for 100 ms; so do we,
// or such a picture would spin the dialog's thread.
const UINT kShortestDelayMs = 20;
const UINT kDelayForTooShortMs = 100;
// Windows 10's high-quality cubic filter; older headers do not name it.
const WICBitmapInterpolationMode kHighQualityCubic = static_cast<WICBitmapInterpolationMode>(4);

enum GifDisposal : UINT {
  kDisposalNone = 0,
  kDisposalKeep = 1,
  kDisposalBackground = 2,
  kDisposalPrevious = 3
};

// A number of the picture's metadata, or fallback when the format has none.
UINT MetadataNumber(IWICMetadataQueryReader* reader, const wchar_t* name, UINT fallback) {
  if (!reader) return fallback;
  PROPVARIANT value;
  PropVariantInit(&value);
  UINT answer = fallback;
  if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
    if (value.vt == VT_UI1)
      answer = value.bVal;
    else if (value.vt == VT_UI2)
      answer = value.uiVal;
    else if (value.vt == VT_UI4)
      answer = value.ulVal;
  }
  PropVariantClear(&value);
  return answer;
}

bool MetadataBytes(IWICMetadataQueryReader* reader, const wchar_t* name, std::vector<uint8_t>* out) {
  PROPVARIANT value;
  PropVariantInit(&value);
  bool found = false;
  if (SUCCEEDED(reader->GetMetadataByName(name, &value)) && value.vt == (VT_VECTOR | VT_UI1)) {
    out->assign(value.caub.pElems, value.caub.pElems + value.caub.cElems);
    found = true;
  }
  PropVariantClear(&value);
  return found;
}

// The animation's loop extension counts the repeats after the first play
// (0: for ever), as browsers and the tools that write GIFs read it; a GIF
// without one plays once.
UINT PlayCountOf(IWICMetadataQueryReader* reader) {
  if (!reader) return 1;
  std::vector<uint8_t> application, data;
  if (!MetadataBytes(reader, L"/appext/application", &application) || application.size() != 11) return 1;
  const bool looping = std::memcmp(application.data(), "NETSCAPE2.0", 11) == 0 ||
                       std::memcmp(application.data(), "ANIMEXTS1.0", 11) == 0;
  if (!looping) return 1;
  // The data sub-block: its length (3), the id 1, the count little-endian.
  if (!MetadataBytes(reader, L"/appext/data", &data) || data.size() < 4 || data[0] < 3 || data[1] != 1)
    return 1;
  const UINT repeats = static_cast<UINT>(data[2]) | (static_cast<UINT>(data[3]) << 8);
  return repeats == 0 ? 0 : repeats + 1;
}

// Copies a frame's pixels onto the canvas at left, top, clipped to it. A GIF
// frame's transparent pixels (alpha 0 after the conversion) leave the canvas
// as it was; a still picture is taken whole, partial alpha included.
void PlaceFrame(const std::vector<uint8_t>& frame, UINT frameWidth, UINT frameHeight, UINT left, UINT top,
                bool keepUnderTransparent, std::vector<uint8_t>* canvas, UINT canvasWidth,
                UINT canvasHeight) {
  for (UINT y = 0; y < frameHeight && top + y < canvasHeight; ++y) {
    const uint8_t* from = &frame[(static_cast<size_t>(y) * frameWidth) * 4];
    uint8_t* to = &(*canvas)[(static_cast<size_t>(top + y) * canvasWidth + left) * 4];
    const UINT count =
        left < canvasWidth ? (frameWidth < canvasWidth - left ? frameWidth : canvasWidth - left) : 0;
    if (!keepUnderTransparent) {
      std::memcpy(to, from, static_cast<size_t>(count) * 4);
      continue;
    }
    for (UINT x = 0; x < count; ++x) {
      if (from[x * 4 + 3] != 0) std::memcpy(to + x * 4, from + x * 4, 4);
    }
  }
}

void ClearArea(UINT left, UINT top, UINT width, UINT height, std::vector<uint8_t>* canvas, UINT canvasWidth,
               UINT canvasHeight) {
  for (UINT y = top; y < top + height && y < canvasHeight; ++y) {
    if (left >= canvasWidth) break;
    const UINT count = width < canvasWidth - left ? width : canvasWidth - left;
    std::memset(&(*canvas)[(static_cast<size_t>(y) * canvasWidth + left) * 4], 0,
                static_cast<size_t>(count) * 4);
  }
}

}  // namespace

CImageOperation::CImageOperation() = default;

CImageOperation::~CImageOperation() {
  Clear();
  if (factory_) factory_->Release();
}

void CImageOperation::Clear() {
  frames_.clear();
  width_ = height_ = 0;
  playCount_ = 1;
}

uint32_t CImageOperation::Load(const wchar_t* path) {
  Clear();
  if (!factory_) {
    const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                        IID_IWICImagingFactory, reinterpret_cast<void**>(&factory_));
    if (FAILED(hr)) return static_cast<uint32_t>(hr);
  }
  const uint32_t rc = LoadFrames(path);
  if (rc != OX_OK) Clear();
  return rc;
}

uint32_t CImageOperation::LoadFrames(const wchar_t* path) {
  OxComPtr<IWICBitmapDecoder> decoder;
  HRESULT hr = factory_->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnLoad,
                                                   decoder.Receive());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  UINT count = 0;
  if (FAILED(hr = decoder->GetFrameCount(&count))) return static_cast<uint32_t>(hr);
  if (count == 0) return OX_E_INVALID_DATA;

  // The canvas: a GIF's logical screen; any other picture is its one frame.
  OxComPtr<IWICMetadataQueryReader> pictureInfo;
  decoder->GetMetadataQueryReader(pictureInfo.Receive());
  {
    OxComPtr<IWICBitmapFrameDecode> first;
    if (FAILED(hr = decoder->GetFrame(0, first.Receive()))) return static_cast<uint32_t>(hr);
    UINT w = 0, h = 0;
    if (FAILED(hr = first->GetSize(&w, &h))) return static_cast<uint32_t>(hr);
    width_ = MetadataNumber(pictureInfo.Get(), L"/logscrdesc/Width", w);
    height_ = MetadataNumber(pictureInfo.Get(), L"/logscrdesc/Height", h);
  }
  if (width_ == 0 || height_ == 0) return OX_E_INVALID_DATA;
  if (static_cast<uint64_t>(width_) * height_ * count > kMostPixels) return OX_E_INVALID_DATA;
  playCount_ = count > 1 ? PlayCountOf(pictureInfo.Get()) : 1;

  std::vector<uint8_t> canvas(static_cast<size_t>(width_) * height_ * 4, 0);
  std::vector<uint8_t> beforeFrame;
  for (UINT i = 0; i < count; ++i) {
    OxComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(i, frame.Receive()))) return static_cast<uint32_t>(hr);
    OxComPtr<IWICMetadataQueryReader> frameInfo;
    frame->GetMetadataQueryReader(frameInfo.Receive());
    const UINT left = MetadataNumber(frameInfo.Get(), L"/imgdesc/Left", 0);
    const UINT top = MetadataNumber(frameInfo.Get(), L"/imgdesc/Top", 0);
    const UINT disposal = MetadataNumber(frameInfo.Get(), L"/grctlext/Disposal", kDisposalNone);
    UINT delayMs = MetadataNumber(frameInfo.Get(), L"/grctlext/Delay", 0) * 10;
    if (count > 1 && delayMs < kShortestDelayMs) delayMs = kDelayForTooShortMs;

    // Through the factory's converter rather than WICConvertBitmapSource:
    // that export would put windowscodecs.dll, which Windows may load from
    // beside the setup, into the import table.
    OxComPtr<IWICFormatConverter> converted;
    if (FAILED(hr = factory_->CreateFormatConverter(converted.Receive()))) return static_cast<uint32_t>(hr);
    if (FAILED(hr = converted->Initialize(frame.Get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone,
                                          nullptr, 0.0, WICBitmapPaletteTypeCustom))) {
      return static_cast<uint32_t>(hr);
    }
    UINT frameWidth = 0, frameHeight = 0;
    if (FAILED(hr = converted->GetSize(&frameWidth, &frameHeight))) return static_cast<uint32_t>(hr);
    if (static_cast<uint64_t>(frameWidth) * frameHeight > kMostPixels) return OX_E_INVALID_DATA;
    std::vector<uint8_t> pixels(static_cast<size_t>(frameWidth) * frameHeight * 4);
    if (!pixels.empty() &&
        FAILED(hr = converted->CopyPixels(nullptr, frameWidth * 4, static_cast<UINT>(pixels.size()),
                                          pixels.data()))) {
      return static_cast<uint32_t>(hr);
    }

    if (disposal == kDisposalPrevious) beforeFrame = canvas;
    PlaceFrame(pixels, frameWidth, frameHeight, left, top, count > 1, &canvas, width_, height_);
    Frame done;
    done.pixels = canvas;
    done.delayMs = count > 1 ? delayMs : 0;
    frames_.push_back(std::move(done));
    // What the frame leaves for the next one.
    if (disposal == kDisposalBackground)
      ClearArea(left, top, frameWidth, frameHeight, &canvas, width_, height_);
    if (disposal == kDisposalPrevious) canvas.swap(beforeFrame);
  }
  return OX_OK;
}

uint32_t CImageOperation::ScaleFrame(size_t i, UINT width, UINT height, void* bits) const {
  if (i >= frames_.size() || !factory_ || width == 0 || height == 0) return OX_E_INVALID_ARG;
  const Frame& frame = frames_[i];
  OxComPtr<IWICBitmap> source;
  HRESULT hr = factory_->CreateBitmapFromMemory(width_, height_, GUID_WICPixelFormat32bppPBGRA, width_ * 4,
                                                static_cast<UINT>(frame.pixels.size()),
                                                const_cast<BYTE*>(frame.pixels.data()), source.Receive());
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  OxComPtr<IWICBitmapScaler> scaler;
  if (FAILED(hr = factory_->CreateBitmapScaler(scaler.Receive()))) return static_cast<uint32_t>(hr);
  // The high-quality cubic filter exists from Windows 10 on; Fant, which
  // averages every source pixel when shrinking, before that.
  hr = scaler->Initialize(source.Get(), width, height, kHighQualityCubic);
  if (FAILED(hr)) hr = scaler->Initialize(source.Get(), width, height, WICBitmapInterpolationModeFant);
  if (FAILED(hr)) return static_cast<uint32_t>(hr);
  hr = scaler->CopyPixels(nullptr, width * 4, width * height * 4, static_cast<BYTE*>(bits));
  return FAILED(hr) ? static_cast<uint32_t>(hr) : OX_OK;
}
