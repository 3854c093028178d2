// A driver on a script written by the test, with stand-in actions, a fake
// administrator check and message box, and a hidden window standing in for
// the dialog.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/ox_data.h"
#include "engine/ox_run_observer.h"
#include "engine/ox_setup_exec.h"
#include "tests/common/ox_test_env.h"

namespace drivertest {

struct Message {
  std::wstring text;
  std::wstring caption;
  UINT flags;
};

// What the fake platform answers and what it was shown.
struct FakePlatform {
  static uint32_t admin;
  static std::vector<Message> messages;
  static const OxEnginePlatform table;
  static void Reset();
};

// A whole script: product fields, a few dialog texts, the description
// templates (unless withDescriptions is false) and the given Action lists.
std::string ScriptText(const std::string& actionLists, bool withDescriptions = true,
                       const std::string& customStrings = "");

// One observed step.
struct Step {
  std::wstring list;
  std::wstring action;
  std::wstring description;
  bool executed;
  uint32_t result;
  bool excused;
  uint32_t percent;
  bool leftForRestart;
};

class Recorder : public IOxRunObserver {
 public:
  void OnListStart(const wchar_t*, uint32_t) override {}
  void OnAction(const OxActionEvent& event) override;
  void OnListEnd(const wchar_t* listName, uint32_t result) override;
  void OnProgress(uint32_t percent) override { progress.push_back(percent); }
  void OnMessage(const wchar_t* text, bool shown) override { messages.emplace_back(text, shown); }
  void OnRollback(const wchar_t* line) override { rollback.emplace_back(line); }
  std::vector<std::wstring> rollback;
  std::vector<Step> steps;
  std::vector<uint32_t> progress;  // what a progress bar was told, in order
  std::vector<std::pair<std::wstring, uint32_t>> ends;
  std::vector<std::pair<std::wstring, bool>> messages;
};

// A hidden top-level window: the dialog the store names.
class DialogWindow {
 public:
  DialogWindow();
  ~DialogWindow();
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

class DriverRun {
 public:
  // Loads and expands the script; mode and silent go into the context and
  // the record.
  DriverRun(const std::string& script, int32_t mode, uint32_t silent = 0);
  ~DriverRun();
  bool Loaded() const { return loadResult_ == 0; }
  uint32_t LoadResult() const { return loadResult_; }
  // RunMainList with the dialog in the store (or without one): whether the
  // list ran to its end.
  bool RunMain(bool withDialog = true);

  oxtest::ScratchDir scratch;
  std::unique_ptr<COxSetupExec> exec;
  DialogWindow window;
  COxData store;
  Recorder recorder;

 private:
  uint32_t loadResult_ = 0;
};

}  // namespace drivertest
