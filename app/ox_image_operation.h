// CImageOperation: one decoded picture for the dialog's banner, read through
// the Windows Imaging Component (PNG, JPEG, BMP, GIF and whatever else the
// system decodes). It holds every frame already assembled on the picture's
// whole canvas, as premultiplied 32-bit BGRA, with its delay and the loop
// count, so that the file is closed once Load returns (the work directory it
// lives in is removed at the end of the run) and playing needs no decoder.
#pragma once

#include <windows.h>

#include <stdint.h>

#include <vector>

struct IWICImagingFactory;

class CImageOperation {
 public:
  CImageOperation();
  virtual ~CImageOperation();
  CImageOperation(const CImageOperation&) = delete;
  CImageOperation& operator=(const CImageOperation&) = delete;

  // Decodes the whole file. OX_OK, or the system's HRESULT (a file that is
  // not there, not a picture or damaged); OX_E_INVALID_DATA for a picture of
  // no pixels or of a size too large for a banner. COM must be started on
  // the calling thread. A failed load leaves the object empty.
  uint32_t Load(const wchar_t* path);
  void Clear();

  bool IsEmpty() const { return frames_.empty(); }
  UINT Width() const { return width_; }
  UINT Height() const { return height_; }
  size_t FrameCount() const { return frames_.size(); }
  // How long frame i stays, in milliseconds (0 for a still picture).
  UINT FrameDelayMs(size_t i) const { return frames_[i].delayMs; }
  // How many times the animation plays: 0 for ever, else 1 or more.
  UINT PlayCount() const { return playCount_; }

  // Frame i scaled to width x height with the system's good filtering, as
  // premultiplied BGRA rows of width * 4 bytes, top row first, into bits.
  // OX_OK or the system's HRESULT.
  uint32_t ScaleFrame(size_t i, UINT width, UINT height, void* bits) const;

 private:
  struct Frame {
    std::vector<uint8_t> pixels;  // Width() x Height(), premultiplied BGRA
    UINT delayMs = 0;
  };
  uint32_t LoadFrames(const wchar_t* path);

  IWICImagingFactory* factory_ = nullptr;
  UINT width_ = 0;
  UINT height_ = 0;
  UINT playCount_ = 1;
  std::vector<Frame> frames_;
};
