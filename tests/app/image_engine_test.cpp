// The banner image engine on the real imaging component: pictures made by the
// build with ImageMagick (see CMakeLists.txt) lie beside this binary.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "actions/ox_com.h"
#include "app/ox_image_operation.h"
#include "app/ox_img_engine.h"
#include "app/ox_window_placement.h"
#include "core/result_codes.h"
#include "tests/common/ox_test_env.h"

namespace {

// A premultiplied BGRA pixel of a frame, as 0xAARRGGBB.
unsigned PixelOf(const CImageOperation& picture, size_t frame, UINT x, UINT y) {
  std::vector<unsigned> pixels(static_cast<size_t>(picture.Width()) * picture.Height());
  EXPECT_EQ(OX_OK, picture.ScaleFrame(frame, picture.Width(), picture.Height(), pixels.data()));
  return pixels[static_cast<size_t>(y) * picture.Width() + x];
}

class ImageOperationTest : public ::testing::Test {
 protected:
  std::wstring Picture(const wchar_t* name) { return oxtest::BinaryDir() + L"pictures\\" + name; }
  OxScopedComApartment com_;
};

TEST_F(ImageOperationTest, StillPicturesOfEveryFormatAreOneFrame) {
  struct Case {
    const wchar_t* name;
    UINT width, height;
    unsigned colour;
  };
  const Case cases[] = {
      {L"still.png", 8, 4, 0xFF336699},
      {L"still.bmp", 8, 4, 0xFF336699},
      {L"still.jpg", 8, 4, 0xFF336699},
      {L"still.gif", 8, 4, 0xFF336699},
  };
  for (const Case& c : cases) {
    CImageOperation picture;
    ASSERT_EQ(OX_OK, picture.Load(Picture(c.name).c_str())) << c.name;
    EXPECT_EQ(c.width, picture.Width()) << c.name;
    EXPECT_EQ(c.height, picture.Height()) << c.name;
    EXPECT_EQ(1u, picture.FrameCount()) << c.name;
    EXPECT_EQ(0u, picture.FrameDelayMs(0)) << c.name;
    const unsigned pixel = PixelOf(picture, 0, 4, 2);
    // JPEG is lossy: each channel within a few steps.
    for (int shift = 0; shift < 32; shift += 8) {
      EXPECT_NEAR(static_cast<int>((c.colour >> shift) & 0xFF), static_cast<int>((pixel >> shift) & 0xFF), 6)
          << c.name << " channel " << shift;
    }
  }
}

TEST_F(ImageOperationTest, PartialAlphaIsPremultiplied) {
  CImageOperation picture;
  ASSERT_EQ(OX_OK, picture.Load(Picture(L"half-alpha.png").c_str()));
  const unsigned pixel = PixelOf(picture, 0, 1, 1);
  EXPECT_NEAR(128, static_cast<int>(pixel >> 24), 2);
  EXPECT_NEAR(128, static_cast<int>((pixel >> 16) & 0xFF), 2);
  EXPECT_EQ(0u, pixel & 0xFFFF);
}

// 40 x 20: red whole (kept), green on the right half (cleared to the
// background after it), blue on the left half (the canvas before it comes
// back after it), a 2 x 2 yellow corner of no delay.
TEST_F(ImageOperationTest, GifFramesAreAssembledWithTheirOffsetsAndDisposals) {
  CImageOperation picture;
  ASSERT_EQ(OX_OK, picture.Load(Picture(L"disposal.gif").c_str()));
  ASSERT_EQ(4u, picture.FrameCount());
  EXPECT_EQ(40u, picture.Width());
  EXPECT_EQ(20u, picture.Height());
  EXPECT_EQ(3u, picture.PlayCount());
  struct Case {
    size_t frame;
    UINT x, y;
    unsigned pixel;
    UINT delayMs;
  };
  const Case cases[] = {
      {0, 5, 5, 0xFFFF0000, 100},   {0, 30, 5, 0xFFFF0000, 100},
      {1, 5, 5, 0xFFFF0000, 200},   {1, 30, 5, 0xFF00FF00, 200},
      {2, 5, 5, 0xFF0000FF, 200},   {2, 30, 5, 0x00000000, 200},  // green cleared to the background
      {3, 5, 5, 0xFFFF0000, 100},   {3, 30, 5, 0x00000000, 100},  // the canvas before blue is back
      {3, 39, 19, 0xFFFFFF00, 100},                               // no delay shows for 100 ms
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pixel, PixelOf(picture, c.frame, c.x, c.y))
        << "frame " << c.frame << " at " << c.x << "," << c.y;
    EXPECT_EQ(c.delayMs, picture.FrameDelayMs(c.frame)) << "frame " << c.frame;
  }
}

TEST_F(ImageOperationTest, WhatIsNoPictureLeavesItEmpty) {
  const wchar_t* names[] = {L"damaged.png", L"not-a-picture.png", L"missing.png"};
  for (const wchar_t* name : names) {
    CImageOperation picture;
    EXPECT_NE(OX_OK, picture.Load(Picture(name).c_str())) << name;
    EXPECT_TRUE(picture.IsEmpty()) << name;
  }
}

TEST_F(ImageOperationTest, ScalingKeepsAOneColourPictureOneColour) {
  CImageOperation picture;
  ASSERT_EQ(OX_OK, picture.Load(Picture(L"disposal.gif").c_str()));
  std::vector<unsigned> pixels(10 * 5);
  ASSERT_EQ(OX_OK, picture.ScaleFrame(0, 10, 5, pixels.data()));
  for (unsigned p : pixels) EXPECT_EQ(0xFFFF0000u, p);
  EXPECT_NE(OX_OK, picture.ScaleFrame(4, 10, 5, pixels.data()));
}

TEST(FitPictureRect, KeepsTheAspectAndCentres) {
  struct Case {
    UINT w, h;
    int areaW, areaH;
    RECT expected;
  };
  const Case cases[] = {
      {400, 100, 480, 114, {12, 0, 468, 114}},   // height-bound: bars left and right
      {400, 50, 480, 114, {0, 27, 480, 87}},     // width-bound: bars above and below
      {48, 10, 480, 100, {0, 0, 480, 100}},      // smaller pictures grow
      {100, 400, 480, 114, {225, 0, 254, 114}},  // a tall picture: 28.5 rounds to 29
      {0, 10, 480, 114, {0, 0, 0, 0}},          {10, 10, 0, 114, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const RECT r = OxFitPictureRect(c.w, c.h, c.areaW, c.areaH);
    EXPECT_EQ(c.expected.left, r.left) << c.w << "x" << c.h;
    EXPECT_EQ(c.expected.top, r.top) << c.w << "x" << c.h;
    EXPECT_EQ(c.expected.right, r.right) << c.w << "x" << c.h;
    EXPECT_EQ(c.expected.bottom, r.bottom) << c.w << "x" << c.h;
  }
}

TEST(CentredPosition, CentresAndNeverLeavesTheWorkArea) {
  struct Case {
    RECT work;
    int w, h;
    POINT expected;
  };
  const Case cases[] = {
      {{0, 0, 800, 600}, 486, 325, {157, 137}},
      {{1920, 0, 3840, 1040}, 486, 325, {2637, 357}},  // a second monitor on the right
      {{0, 0, 800, 600}, 900, 700, {0, 0}},            // too large: its corner stays visible
      {{-1280, 100, 0, 1124}, 486, 325, {-883, 449}},  // a monitor left of the main one
  };
  for (const Case& c : cases) {
    const POINT p = OxCentredPosition(c.work, c.w, c.h);
    EXPECT_EQ(c.expected.x, p.x) << c.work.left;
    EXPECT_EQ(c.expected.y, p.y) << c.work.left;
  }
}

// The engine in a real window: a finite animation ends on its last frame
// with the message to the notify window; one that loops for ever goes on.
class ImgEngineTest : public ImageOperationTest {
 protected:
  static LRESULT CALLBACK NotifyProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == COxImgEngine::PlayEndMessage()) {
      ++ends_;
      endId_ = static_cast<int>(wParam);
      return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  void SetUp() override {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = &NotifyProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OxImgEngineTestParent";
    RegisterClassW(&windowClass);
    parent_ = CreateWindowExW(0, L"OxImgEngineTestParent", L"", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, parent_);
    target_ = CreateWindowExW(0, L"Static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 30, parent_,
                              reinterpret_cast<HMENU>(1000), GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, target_);
    ends_ = 0;
    endId_ = 0;
  }
  void TearDown() override {
    if (parent_) DestroyWindow(parent_);
  }
  void Pump(DWORD ms) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      Sleep(5);
    }
  }
  std::unique_ptr<CImageOperation> Load(const wchar_t* name) {
    std::unique_ptr<CImageOperation> picture(new CImageOperation());
    EXPECT_EQ(OX_OK, picture->Load(Picture(name).c_str()));
    return picture;
  }
  HWND parent_ = nullptr;
  HWND target_ = nullptr;
  static int ends_;
  static int endId_;
};
int ImgEngineTest::ends_ = 0;
int ImgEngineTest::endId_ = 0;

TEST_F(ImgEngineTest, AFiniteAnimationEndsOnItsLastFrameAndSaysSo) {
  COxImgEngine engine;
  ASSERT_TRUE(engine.Play(target_, parent_, Load(L"twice.gif")));  // 2 frames of 30 ms, 2 plays
  EXPECT_TRUE(engine.Animating());
  Pump(1000);
  EXPECT_EQ(1, ends_);
  EXPECT_EQ(1000, endId_);
  EXPECT_FALSE(engine.Animating());
  EXPECT_EQ(1u, engine.CurrentFrame());
}

TEST_F(ImgEngineTest, AnAnimationForEverNeverEnds) {
  COxImgEngine engine;
  ASSERT_TRUE(engine.Play(target_, parent_, Load(L"for-ever.gif")));  // 2 frames of 30 ms, loop 0
  Pump(600);
  EXPECT_EQ(0, ends_);
  EXPECT_TRUE(engine.Animating());
}

TEST_F(ImgEngineTest, AStillPictureIsNoAnimation) {
  COxImgEngine engine;
  ASSERT_TRUE(engine.Play(target_, parent_, Load(L"still.png")));
  EXPECT_FALSE(engine.Animating());
  Pump(200);
  EXPECT_EQ(0, ends_);
  EXPECT_FALSE(engine.Play(target_, parent_, std::unique_ptr<CImageOperation>(new CImageOperation())));
}

// What a DPI change does to the banner: the dialog's handling gives the
// control its new size in pixels, and the next paint scales the picture to it.
TEST_F(ImgEngineTest, APictureIsScaledAnewWhenItsWindowChangesSize) {
  SetWindowPos(parent_, HWND_TOP, 0, 0, 300, 100, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  COxImgEngine engine;
  ASSERT_TRUE(engine.Play(target_, parent_, Load(L"still.png")));  // 8 x 4 of 336699
  const COLORREF picture = RGB(0x33, 0x66, 0x99);
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  struct Case {
    int width, height;
    int x, y;
    COLORREF expected;
  };
  const Case cases[] = {
      {120, 30, 10, 15, face},  // 60 x 30 at 30: the letterbox on the left
      {120, 30, 45, 15, picture},
      {240, 60, 45, 30, face},  // 120 x 60 at 60: the same point is letterbox now
      {240, 60, 120, 30, picture},
  };
  for (const Case& c : cases) {
    SetWindowPos(target_, nullptr, 0, 0, c.width, c.height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
    RedrawWindow(target_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    Pump(50);
    HDC dc = GetDC(target_);
    const COLORREF seen = GetPixel(dc, c.x, c.y);
    ReleaseDC(target_, dc);
    EXPECT_EQ(c.expected, seen) << c.width << "x" << c.height << " at " << c.x << "," << c.y;
  }
}

}  // namespace
