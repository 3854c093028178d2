// COxImgEngine: plays one picture into a child window (the dialog's banner
// area). The picture is scaled with the system's filtering to fit the
// window's client area keeping its aspect ratio, letterboxed in the dialog's
// colour, and drawn through a back buffer so that nothing flickers. The
// window's size in pixels already follows its DPI, so a DPI change (which
// resizes the controls) gives a new scaling at the next paint.
//
// An animated picture plays on a timer of the window's own thread with its
// frame delays; when an animation that does not play for ever has played its
// last round, the engine posts the registered message
// "{OX_IMG_ENGINE_MSG_PLAY_GIF_END}" to the notify window (wParam: the
// target's control id, lParam: the target) and keeps the last frame shown.
#pragma once

#include <windows.h>

#include <memory>

class CImageOperation;

// The rectangle of a picture of pictureWidth x pictureHeight scaled to fit in
// an area of areaWidth x areaHeight with its aspect ratio kept, centred in it.
RECT OxFitPictureRect(UINT pictureWidth, UINT pictureHeight, int areaWidth, int areaHeight);

class COxImgEngine {
 public:
  COxImgEngine();
  virtual ~COxImgEngine();
  COxImgEngine(const COxImgEngine&) = delete;
  COxImgEngine& operator=(const COxImgEngine&) = delete;

  // The message posted at the end of a finite animation.
  static UINT PlayEndMessage();

  // Takes the picture over and starts drawing it into target (and playing it
  // when it has frames). False when target cannot be drawn into; the picture
  // is dropped then.
  bool Play(HWND target, HWND notify, std::unique_ptr<CImageOperation> picture);
  // Stops drawing and playing; the window is left as it was made.
  void Stop();

  size_t CurrentFrame() const { return frame_; }
  bool Animating() const { return animating_; }

 private:
  static LRESULT CALLBACK TargetProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR self);
  void Paint();
  void NextFrame();
  void ScheduleFrame();
  // The scaled copy of the current frame at the given size, made when needed.
  bool PrepareScaled(int width, int height);
  void DropScaled();

  HWND target_ = nullptr;
  HWND notify_ = nullptr;
  std::unique_ptr<CImageOperation> picture_;
  size_t frame_ = 0;
  UINT playsDone_ = 0;
  bool animating_ = false;
  HBITMAP scaled_ = nullptr;
  void* scaledBits_ = nullptr;
  int scaledWidth_ = 0;
  int scaledHeight_ = 0;
  size_t scaledFrame_ = 0;
};
