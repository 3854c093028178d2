// KillProcess and StartProcess with real processes of our own probe program.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/result_codes.h"
#include "tests/actions/action_test_support.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;
using oxtest::ExecuteElement;
using oxtest::Hex;

namespace {

std::wstring Probe() { return oxtest::BinaryDir() + L"ox_actions_probe.exe"; }

std::string Bytes(const std::wstring& path) {
  std::string bytes;
  if (!oxtest::ReadFileBytes(path, &bytes)) return "<missing>";
  return bytes;
}

// Two copies of the probe under one file name of their own, in two folders,
// both running.
class TwoCopies {
 public:
  explicit TwoCopies(const oxtest::ScratchDir& dir) : name_(oxtest::UniqueName(L"oxkill") + L".exe") {
    CreateDirectoryW((dir / L"one").c_str(), nullptr);
    CreateDirectoryW((dir / L"two").c_str(), nullptr);
    first_ = dir / L"one\\" + name_;
    second_ = dir / L"two\\" + name_;
    CopyFileW(Probe().c_str(), first_.c_str(), FALSE);
    CopyFileW(Probe().c_str(), second_.c_str(), FALSE);
    firstProcess_.reset(new oxtest::ChildProcess(L"\"" + first_ + L"\" sleep"));
    secondProcess_.reset(new oxtest::ChildProcess(L"\"" + second_ + L"\" sleep"));
  }
  const std::wstring& Name() const { return name_; }
  const std::wstring& First() const { return first_; }
  oxtest::ChildProcess& FirstProcess() { return *firstProcess_; }
  oxtest::ChildProcess& SecondProcess() { return *secondProcess_; }

 private:
  std::wstring name_;
  std::wstring first_;
  std::wstring second_;
  std::unique_ptr<oxtest::ChildProcess> firstProcess_;
  std::unique_ptr<oxtest::ChildProcess> secondProcess_;
};

Element Kill(const std::wstring& name) { return Element(L"KillProcess").Attr(L"Name", name); }

}  // namespace

TEST(KillProcessAction, FullPathEndsOnlyThatFile) {
  oxtest::ScratchDir dir(L"oxkill");
  TwoCopies copies(dir);
  ASSERT_TRUE(copies.FirstProcess().Started() && copies.SecondProcess().Started());
  EXPECT_EQ(Hex(ExecuteElement(Kill(copies.First()))), Hex(OX_OK));
  EXPECT_TRUE(copies.FirstProcess().WaitExit(10000));
  EXPECT_FALSE(copies.SecondProcess().WaitExit(0)) << "a copy in another folder was ended";
}

TEST(KillProcessAction, BareNameEndsEveryCopy) {
  oxtest::ScratchDir dir(L"oxkill");
  TwoCopies copies(dir);
  ASSERT_TRUE(copies.FirstProcess().Started() && copies.SecondProcess().Started());
  EXPECT_EQ(Hex(ExecuteElement(Kill(copies.Name()))), Hex(OX_OK));
  EXPECT_TRUE(copies.FirstProcess().WaitExit(10000));
  EXPECT_TRUE(copies.SecondProcess().WaitExit(10000));
}

TEST(KillProcessAction, ADllNameEndsNothing) {
  oxtest::ScratchDir dir(L"oxkill");
  std::wstring dll = dir / L"loaded.dll";
  ASSERT_TRUE(CopyFileW((oxtest::BinaryDir() + L"ox_actions_com_dll.dll").c_str(), dll.c_str(), FALSE));
  std::wstring eventName = oxtest::UniqueName(L"oxkill_loaded");
  HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  oxtest::ChildProcess holder(L"\"" + Probe() + L"\" load \"" + dll + L"\" " + eventName);
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0);
  CloseHandle(ready);
  EXPECT_EQ(Hex(ExecuteElement(Kill(L"loaded.dll"))), Hex(OX_OK));
  EXPECT_EQ(Hex(ExecuteElement(Kill(dll))), Hex(OX_OK));
  EXPECT_FALSE(holder.WaitExit(0)) << "a process that loaded the DLL was ended";
}

TEST(KillProcessAction, PidOfARunningAndOfAnEndedProcessBothAnswerZero) {
  oxtest::ChildProcess running(L"\"" + Probe() + L"\" sleep");
  ASSERT_TRUE(running.Started());
  EXPECT_EQ(Hex(ExecuteElement(Element(L"KillProcess").Attr(L"Pid", std::to_wstring(running.Pid())))),
            Hex(OX_OK));
  EXPECT_TRUE(running.WaitExit(10000));

  DWORD endedPid = 0;
  {
    oxtest::ChildProcess ended(L"\"" + Probe() + L"\" nothing");  // an unknown mode ends at once
    ASSERT_TRUE(ended.WaitExit(10000));
    endedPid = ended.Pid();
  }
  EXPECT_EQ(Hex(ExecuteElement(Element(L"KillProcess").Attr(L"Pid", std::to_wstring(endedPid)))), Hex(OX_OK));
}

TEST(KillProcessAction, AttributesAndDescription) {
  struct Case {
    const char* label;
    Element element;
    uint32_t load;
    const char* description;
  };
  const Case cases[] = {
      {"name", Kill(L"tool.exe"), OX_OK, "End tool.exe and tool.exe"},
      {"full path", Kill(L"C:\\App\\tool.exe").Attr(L"Pid", L"77"), OX_OK,
       "End C:\\App\\tool.exe and C:\\App\\tool.exe"},
      {"pid", Element(L"KillProcess").Attr(L"Pid", L"4242"), OX_OK, "End 4242 and 4242"},
      {"empty name", Kill(L"").Attr(L"Pid", L"4242"), OX_E_INVALID_ARG, nullptr},
      {"pid 0", Element(L"KillProcess").Attr(L"Pid", L"0"), OX_E_NO_DESCRIPTION, nullptr},
      {"pid abc", Element(L"KillProcess").Attr(L"Pid", L"abc"), OX_E_NO_DESCRIPTION, nullptr},
      {"neither", Element(L"KillProcess"), OX_E_NO_DESCRIPTION, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ActionRun run(c.element);
    EXPECT_EQ(Hex(run.Load()), Hex(c.load));
    if (c.description) {
      EXPECT_EQ(oxtest::Narrow(run.Describe()), c.description);
    }
  }
}

TEST(StartProcessAction, WaitsByDefaultAndNotWhenAsked) {
  oxtest::ScratchDir dir(L"oxstart");
  std::wstring record = dir / L"waited.txt";
  // Wait absent: the probe has written "end" and exited when Execute returns.
  EXPECT_EQ(
      Hex(ExecuteElement(
          Element(L"StartProcess").Attr(L"Src", Probe()).Attr(L"CmdLine", L"record \"" + record + L"\""))),
      Hex(OX_OK));
  EXPECT_EQ(Bytes(record), "show=0\nparams=record \"" + oxtest::Narrow(record) + "\"\nend\n");

  // Wait false: the probe holds on an event only this test sets, after Execute returned.
  std::wstring held = dir / L"held.txt";
  std::wstring eventName = oxtest::UniqueName(L"oxstart_hold");
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
  EXPECT_EQ(Hex(ExecuteElement(Element(L"StartProcess")
                                   .Attr(L"Src", Probe())
                                   .Attr(L"CmdLine", L"record \"" + held + L"\" " + eventName)
                                   .Attr(L"Wait", L"false"))),
            Hex(OX_OK));
  EXPECT_EQ(Bytes(held).find("end"), std::string::npos)
      << "Execute waited for a program it was told not to wait for";
  SetEvent(release);
  // The probe finishes on its own now; wait for its last line.
  for (int i = 0; i < 200 && Bytes(held).find("end") == std::string::npos; ++i) Sleep(50);
  CloseHandle(release);
  EXPECT_NE(Bytes(held).find("end"), std::string::npos);
}

TEST(StartProcessAction, SilentHidesByDefault) {
  oxtest::ScratchDir dir(L"oxstart");
  struct Case {
    const wchar_t* silent;
    const char* show;
  };
  const Case cases[] = {{nullptr, "show=0"}, {L"TRUE", "show=0"}, {L"false", "show=1"}, {L"no", "show=1"}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    std::wstring record = dir / (L"show" + std::to_wstring(n++) + L".txt").c_str();
    Element element =
        Element(L"StartProcess").Attr(L"Src", Probe()).Attr(L"CmdLine", L"record \"" + record + L"\"");
    if (c.silent) element.Attr(L"Silent", c.silent);
    EXPECT_EQ(Hex(ExecuteElement(element)), Hex(OX_OK));
    EXPECT_EQ(Bytes(record).substr(0, 7), std::string(c.show) + "\n");
  }
}

TEST(StartProcessAction, FailuresAndDescription) {
  oxtest::ScratchDir dir(L"oxstart");
  EXPECT_EQ(Hex(ExecuteElement(Element(L"StartProcess").Attr(L"Src", dir / L"missing.exe"))),
            Hex(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(Hex(ExecuteElement(Element(L"StartProcess").Attr(L"Src", L""))), Hex(OX_E_INVALID_ARG));
  EXPECT_EQ(Hex(ExecuteElement(Element(L"StartProcess"))), Hex(OX_E_XML_NO_ATTRIBUTE));

  struct Case {
    Element element;
    const char* expected;
  };
  const Case cases[] = {
      {Element(L"StartProcess").Attr(L"Src", L"C:\\App\\tool.exe"),
       "Start C:\\App\\tool.exe Silent=\"true\" Wait=\"true\""},
      {Element(L"StartProcess")
           .Attr(L"Src", L"\"C:\\App\\tool.exe\"")
           .Attr(L"CmdLine", L"/x 1")
           .Attr(L"Silent", L"false")
           .Attr(L"Wait", L"FALSE"),
       "Start \"C:\\App\\tool.exe\" CmdLine=\"/x 1\" Silent=\"false\" Wait=\"false\""},
      {Element(L"StartProcess").Attr(L"Src", L"tool.exe").Attr(L"CmdLine", L"").Attr(L"Wait", L"yes"),
       "Start tool.exe Silent=\"true\" Wait=\"false\""},
  };
  for (const Case& c : cases) {
    ActionRun run(c.element);
    EXPECT_EQ(oxtest::Narrow(run.Describe()), c.expected);
  }
}
