#include "app/ox_img_engine.h"

#include <commctrl.h>

#include "app/ox_image_operation.h"
#include "core/result_codes.h"

namespace {

const UINT_PTR kSubclassId = 0x4F58;  // "OX"
const UINT_PTR kFrameTimerId = 0x4F58;

// A DC of its own for a bitmap, given back on every way out.
class ScopedMemoryDc {
 public:
  ScopedMemoryDc(HDC like, HBITMAP bitmap) : dc_(CreateCompatibleDC(like)) {
    if (dc_) old_ = SelectObject(dc_, bitmap);
  }
  ~ScopedMemoryDc() {
    if (!dc_) return;
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  ScopedMemoryDc(const ScopedMemoryDc&) = delete;
  ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

RECT OxFitPictureRect(UINT pictureWidth, UINT pictureHeight, int areaWidth, int areaHeight) {
  RECT rect = {0, 0, 0, 0};
  if (pictureWidth == 0 || pictureHeight == 0 || areaWidth <= 0 || areaHeight <= 0) return rect;
  // Whichever side is the tighter one fills the area; the other is rounded.
  int width = areaWidth;
  int height =
      static_cast<int>((static_cast<uint64_t>(areaWidth) * pictureHeight + pictureWidth / 2) / pictureWidth);
  if (height > areaHeight) {
    height = areaHeight;
    width = static_cast<int>((static_cast<uint64_t>(areaHeight) * pictureWidth + pictureHeight / 2) /
                             pictureHeight);
    if (width > areaWidth) width = areaWidth;
  }
  if (width < 1) width = 1;
  if (height < 1) height = 1;
  rect.left = (areaWidth - width) / 2;
  rect.top = (areaHeight - height) / 2;
  rect.right = rect.left + width;
  rect.bottom = rect.top + height;
  return rect;
}

COxImgEngine::COxImgEngine() = default;

COxImgEngine::~COxImgEngine() { Stop(); }

UINT COxImgEngine::PlayEndMessage() {
  static const UINT message = RegisterWindowMessageW(L"{OX_IMG_ENGINE_MSG_PLAY_GIF_END}");
  return message;
}

bool COxImgEngine::Play(HWND target, HWND notify, std::unique_ptr<CImageOperation> picture) {
  Stop();
  if (!target || !picture || picture->IsEmpty()) return false;
  if (!SetWindowSubclass(target, &COxImgEngine::TargetProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
    return false;
  }
  target_ = target;
  notify_ = notify;
  picture_ = std::move(picture);
  frame_ = 0;
  playsDone_ = 0;
  animating_ = picture_->FrameCount() > 1;
  if (animating_) ScheduleFrame();
  InvalidateRect(target_, nullptr, FALSE);
  return true;
}

void COxImgEngine::Stop() {
  if (target_) {
    KillTimer(target_, kFrameTimerId);
    RemoveWindowSubclass(target_, &COxImgEngine::TargetProc, kSubclassId);
    InvalidateRect(target_, nullptr, TRUE);
  }
  target_ = nullptr;
  notify_ = nullptr;
  animating_ = false;
  picture_.reset();
  DropScaled();
}

void COxImgEngine::DropScaled() {
  if (scaled_) DeleteObject(scaled_);
  scaled_ = nullptr;
  scaledBits_ = nullptr;
  scaledWidth_ = scaledHeight_ = 0;
}

void COxImgEngine::ScheduleFrame() {
  SetTimer(target_, kFrameTimerId, picture_->FrameDelayMs(frame_), nullptr);
}

void COxImgEngine::NextFrame() {
  if (!animating_) return;
  KillTimer(target_, kFrameTimerId);
  if (frame_ + 1 < picture_->FrameCount()) {
    ++frame_;
  } else {
    ++playsDone_;
    const UINT plays = picture_->PlayCount();
    if (plays != 0 && playsDone_ >= plays) {
      // The last frame stays: that is how the animation ends.
      animating_ = false;
      if (notify_) {
        PostMessageW(notify_, PlayEndMessage(), static_cast<WPARAM>(GetDlgCtrlID(target_)),
                     reinterpret_cast<LPARAM>(target_));
      }
      return;
    }
    frame_ = 0;
  }
  InvalidateRect(target_, nullptr, FALSE);
  ScheduleFrame();
}

bool COxImgEngine::PrepareScaled(int width, int height) {
  if (scaled_ && scaledWidth_ == width && scaledHeight_ == height && scaledFrame_ == frame_) return true;
  if (!scaled_ || scaledWidth_ != width || scaledHeight_ != height) {
    DropScaled();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first, as the scaler writes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    scaled_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &scaledBits_, nullptr, 0);
    if (!scaled_) return false;
    scaledWidth_ = width;
    scaledHeight_ = height;
  }
  GdiFlush();
  if (picture_->ScaleFrame(frame_, width, height, scaledBits_) != OX_OK) {
    DropScaled();
    return false;
  }
  scaledFrame_ = frame_;
  return true;
}

void COxImgEngine::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(target_, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(target_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  HBITMAP back = width > 0 && height > 0 ? CreateCompatibleBitmap(dc, width, height) : nullptr;
  if (back) {
    {
      ScopedMemoryDc buffer(dc, back);
      FillRect(buffer.Get(), &client, GetSysColorBrush(COLOR_BTNFACE));
      const RECT fit = OxFitPictureRect(picture_->Width(), picture_->Height(), width, height);
      const int fitWidth = fit.right - fit.left;
      const int fitHeight = fit.bottom - fit.top;
      if (fitWidth > 0 && fitHeight > 0 && PrepareScaled(fitWidth, fitHeight)) {
        ScopedMemoryDc picture(dc, scaled_);
        BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        // gdi32's own entry: msimg32, whose AlphaBlend forwards to it, is not
        // one of the DLLs Windows always takes from the system folder.
        GdiAlphaBlend(buffer.Get(), fit.left, fit.top, fitWidth, fitHeight, picture.Get(), 0, 0, fitWidth,
                      fitHeight, blend);
      }
      BitBlt(dc, 0, 0, width, height, buffer.Get(), 0, 0, SRCCOPY);
    }
    DeleteObject(back);
  }
  EndPaint(target_, &paint);
}

LRESULT CALLBACK COxImgEngine::TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR selfData) {
  COxImgEngine* self = reinterpret_cast<COxImgEngine*>(selfData);
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the paint covers every pixel
    case WM_PAINT:
      self->Paint();
      return 0;
    case WM_TIMER:
      if (wParam != kFrameTimerId) break;
      self->NextFrame();
      return 0;
    case WM_SIZE:
      InvalidateRect(window, nullptr, FALSE);
      break;
    case WM_NCDESTROY:
      KillTimer(window, kFrameTimerId);
      RemoveWindowSubclass(window, &COxImgEngine::TargetProc, kSubclassId);
      self->target_ = nullptr;
      self->animating_ = false;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}
