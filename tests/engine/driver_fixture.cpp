#include "tests/engine/driver_fixture.h"

#include "script/ox_setup_info.h"
#include "script/ox_xml_config_script.h"
#include "tests/engine/stand_in_actions.h"

namespace drivertest {

uint32_t FakePlatform::admin = 1;
std::vector<Message> FakePlatform::messages;

namespace {

uint32_t FakeIsAdministrator() { return FakePlatform::admin; }

int FakeShowMessage(const wchar_t* text, const wchar_t* caption, UINT flags) {
  FakePlatform::messages.push_back({text ? text : L"", caption ? caption : L"", flags});
  return IDOK;
}

const char* const kTemplateNames[] = {"KillProcess", "StartProcess",       "File",           "DelFile",
                                      "DelDir",      "CreateShortcut",     "AddRegister",    "RunRegFile",
                                      "DelRegister", "AddTrustedSite",     "DelTrustedSite", "RegCertFile",
                                      "UnRegCert",   "SetAppTaskScheduler"};

}  // namespace

const OxEnginePlatform FakePlatform::table = {&FakeIsAdministrator, &FakeShowMessage};

void FakePlatform::Reset() {
  admin = 1;
  messages.clear();
}

std::string ScriptText(const std::string& actionLists, bool withDescriptions,
                       const std::string& customStrings) {
  std::string text =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Config name=\"driver test\">\n"
      "  <SetupInfo>\n"
      "    <ProductCode>{6D1C2E1A-7A55-4C1B-9B1E-0E0C2D7B5A11}</ProductCode>\n"
      "    <ProductName>Driver Test</ProductName>\n"
      "    <Publisher>Test Publisher</Publisher>\n"
      "    <Version>1.2.3.4</Version>\n"
      "    <InstallDir>C:\\DriverTest</InstallDir>\n"
      "  </SetupInfo>\n"
      "  <CustomString>\n" +
      customStrings + "  </CustomString>\n";
  if (withDescriptions) {
    text += "  <ActionDescString>\n";
    for (const char* name : kTemplateNames) {
      text += std::string("    <") + name + "><zh_cn>" + name + " step</zh_cn><zh_tw>" + name +
              " step</zh_tw><en_us>" + name + " step</en_us></" + name + ">\n";
    }
    text += "  </ActionDescString>\n";
  }
  text += actionLists + "</Config>\n";
  return text;
}

void Recorder::OnAction(const OxActionEvent& event) {
  steps.push_back({event.listName, event.actionName, event.description, event.executed, event.result,
                   event.excused, event.percent, event.leftForRestart});
}

void Recorder::OnListEnd(const wchar_t* listName, uint32_t result) { ends.emplace_back(listName, result); }

DialogWindow::DialogWindow() {
  window_ = CreateWindowExW(0, L"STATIC", L"driver test", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

DialogWindow::~DialogWindow() {
  if (window_) DestroyWindow(window_);
}

DriverRun::DriverRun(const std::string& script, int32_t mode, uint32_t silent) : scratch(L"oxdriver") {
  standin::Reset();
  FakePlatform::Reset();
  OxSetupExecOptions options;
  options.platform = &FakePlatform::table;
  options.factory = standin::NewFactory();
  exec.reset(new COxSetupExec(options));
  standin::SetDriver(exec.get());
  // Never the self-removal: the running file is the test binary.
  exec->SetRunContext(static_cast<OxRunMode>(mode), silent, 0, 0);
  exec->SetObserver(&recorder);
  const std::wstring path = scratch / L"SetupScript.xml";
  oxtest::WriteFileBytes(path, script);
  loadResult_ = exec->Script().Load(oxtest::Narrow(path).c_str());
  if (loadResult_ == 0 && !exec->Script().SetBuiltinVariables(oxtest::Narrow(scratch.Path()).c_str())) {
    loadResult_ = 1;
  }
  if (loadResult_ == 0) loadResult_ = exec->Script().ExpandVariables();
  const uint32_t dialog = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window.Window()));
  store.PutNumber(OX_DATA_TAG_DIALOG, dialog);
}

DriverRun::~DriverRun() {
  exec.reset();
  standin::SetDriver(nullptr);
}

bool DriverRun::RunMain(bool withDialog) {
  if (withDialog) return exec->RunMainList(&store) == OX_OK;
  COxData empty;
  return exec->RunMainList(&empty) == OX_OK;
}

}  // namespace drivertest
