// AddTrustedSite and DelTrustedSite: the zone's server-verification setting
// around the mapping (through fake zone objects), and the real platform.
// Wine's zone manager answers every SetZoneMapping with E_NOTIMPL; Windows
// maps the pattern. The real-platform tests compare with what the platform
// itself answers, so they hold on both.
#include <windows.h>
#include <urlmon.h>

#include <string>
#include <vector>

#include "actions/ox_trusted_site.h"
#include "actions/ox_trusted_site_action.h"
#include "core/result_codes.h"
#include "gtest/gtest.h"
#include "tests/actions/action_test_support.h"
#include "tests/actions/com_state.h"

using oxtest::ActionRun;
using oxtest::Element;

namespace {

const DWORD kVerification = 4;  // ZAFLAGS_REQUIRE_VERIFICATION

// What the fake objects were asked, in order, and what they answer.
struct FakeZone {
  DWORD flags = 0x47;
  HRESULT mappingAnswer = S_OK;
  HRESULT readAnswer = S_OK;     // GetZoneAttributes
  HRESULT restoreAnswer = S_OK;  // a SetZoneAttributes that switches verification on
  HRESULT securityCreation = S_OK;
  HRESULT zoneCreation = S_OK;
  std::vector<std::wstring> calls;
};
FakeZone g_fake;

std::wstring Hex(DWORD value) {
  wchar_t text[16];
  swprintf(text, 16, L"%lX", value);
  return text;
}

template <typename Interface>
class FakeUnknown : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG left = --references_;
    if (left == 0) {
      g_fake.calls.push_back(L"release");
      delete this;
    }
    return left;
  }
  virtual ~FakeUnknown() = default;

 private:
  ULONG references_ = 1;
};

class FakeZoneManager : public FakeUnknown<IInternetZoneManager> {
 public:
  HRESULT STDMETHODCALLTYPE GetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
    g_fake.calls.push_back(L"get " + Hex(zone));
    // A failing call may still have written something: the caller must not use it.
    attributes->dwFlags = FAILED(g_fake.readAnswer) ? 0xFFFFFFFF : g_fake.flags;
    return g_fake.readAnswer;
  }
  HRESULT STDMETHODCALLTYPE SetZoneAttributes(DWORD zone, ZONEATTRIBUTES* attributes) override {
    g_fake.calls.push_back(L"set " + Hex(zone) + L" " + Hex(attributes->dwFlags));
    if ((attributes->dwFlags & kVerification) != 0 && FAILED(g_fake.restoreAnswer))
      return g_fake.restoreAnswer;
    g_fake.flags = attributes->dwFlags;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetZoneCustomPolicy(DWORD, REFGUID, BYTE**, DWORD*, URLZONEREG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetZoneCustomPolicy(DWORD, REFGUID, BYTE*, DWORD, URLZONEREG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetZoneActionPolicy(DWORD, DWORD, BYTE*, DWORD, URLZONEREG) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE PromptAction(DWORD, HWND, LPCWSTR, LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE LogAction(DWORD, LPCWSTR, LPCWSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateZoneEnumerator(DWORD*, DWORD*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetZoneAt(DWORD, DWORD, DWORD*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DestroyZoneEnumerator(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CopyTemplatePoliciesToZone(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
};

class FakeSecurityManager : public FakeUnknown<IInternetSecurityManager> {
 public:
  HRESULT STDMETHODCALLTYPE SetSecuritySite(IInternetSecurityMgrSite*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSecuritySite(IInternetSecurityMgrSite**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MapUrlToZone(LPCWSTR, DWORD*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetSecurityId(LPCWSTR, BYTE*, DWORD*, DWORD_PTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ProcessUrlAction(LPCWSTR, DWORD, BYTE*, DWORD, BYTE*, DWORD, DWORD,
                                             DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE QueryCustomPolicy(LPCWSTR, REFGUID, BYTE**, DWORD*, BYTE*, DWORD,
                                              DWORD) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetZoneMapping(DWORD zone, LPCWSTR pattern, DWORD flags) override {
    g_fake.calls.push_back(L"map " + Hex(zone) + L" " + pattern + L" " + Hex(flags) + L" with flags " +
                           Hex(g_fake.flags));
    return g_fake.mappingAnswer;
  }
  HRESULT STDMETHODCALLTYPE GetZoneMappings(DWORD, IEnumString**, DWORD) override { return E_NOTIMPL; }
};

HRESULT CreateFakeSecurityManager(IInternetSecurityManager** manager) {
  g_fake.calls.push_back(L"create security");
  if (FAILED(g_fake.securityCreation)) return g_fake.securityCreation;
  *manager = new FakeSecurityManager;
  return S_OK;
}

HRESULT CreateFakeZoneManager(IInternetZoneManager** manager) {
  g_fake.calls.push_back(L"create zones");
  if (FAILED(g_fake.zoneCreation)) return g_fake.zoneCreation;
  *manager = new FakeZoneManager;
  return S_OK;
}

const OxZoneObjects kFakes = {CreateFakeSecurityManager, CreateFakeZoneManager};

std::wstring Joined(const std::vector<std::wstring>& calls) {
  std::wstring text;
  for (const std::wstring& call : calls) text += (text.empty() ? L"" : L"; ") + call;
  return text;
}

struct FlagCase {
  const char* what;
  const wchar_t* element;
  DWORD flagsBefore;
  HRESULT mappingAnswer;
  HRESULT readAnswer;
  HRESULT restoreAnswer;
  uint32_t result;
  const wchar_t* calls;
  DWORD flagsAfter;
};

TEST(TrustedSite, ServerVerificationIsOffOnlyAroundTheMapping) {
  const uint32_t exists = static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_FILE_EXISTS));
  const FlagCase cases[] = {
      {"add with verification on", L"AddTrustedSite", 0x47, S_OK, S_OK, S_OK, 0,
       L"create security; create zones; get 2; set 2 43; map 2 http://ox.example 0 with flags 43; set 2 47; "
       L"release; release",
       0x47},
      {"a failed mapping still switches it on again", L"AddTrustedSite", 0x47, E_NOTIMPL, S_OK, S_OK,
       static_cast<uint32_t>(E_NOTIMPL),
       L"create security; create zones; get 2; set 2 43; map 2 http://ox.example 0 with flags 43; set 2 47; "
       L"release; release",
       0x47},
      {"with verification off the attributes are only read", L"AddTrustedSite", 0x43, S_OK, S_OK, S_OK, 0,
       L"create security; create zones; get 2; map 2 http://ox.example 0 with flags 43; release; release",
       0x43},
      {"add of a pattern already mapped succeeds", L"AddTrustedSite", 0x43, static_cast<HRESULT>(exists),
       S_OK, S_OK, 0,
       L"create security; create zones; get 2; map 2 http://ox.example 0 with flags 43; release; release",
       0x43},
      {"delete passes every answer on", L"DelTrustedSite", 0x47, static_cast<HRESULT>(exists), S_OK, S_OK,
       exists,
       L"create security; create zones; get 2; set 2 43; map 2 http://ox.example 1 with flags 43; set 2 47; "
       L"release; release",
       0x47},
      {"a zone left less strict is answered, even after a mapping that worked", L"AddTrustedSite", 0x47, S_OK,
       S_OK, E_ACCESSDENIED, static_cast<uint32_t>(E_ACCESSDENIED),
       L"create security; create zones; get 2; set 2 43; map 2 http://ox.example 0 with flags 43; set 2 47; "
       L"release; release",
       0x43},
      {"... and after a pattern that was mapped already", L"AddTrustedSite", 0x47,
       static_cast<HRESULT>(exists), S_OK, E_ACCESSDENIED, static_cast<uint32_t>(E_ACCESSDENIED),
       L"create security; create zones; get 2; set 2 43; map 2 http://ox.example 0 with flags 43; set 2 47; "
       L"release; release",
       0x43},
      {"unreadable zone flags are left alone", L"DelTrustedSite", 0x47, S_OK, E_FAIL, S_OK, 0,
       L"create security; create zones; get 2; map 2 http://ox.example 1 with flags 47; release; release",
       0x47},
  };
  for (const FlagCase& c : cases) {
    g_fake = FakeZone();
    g_fake.flags = c.flagsBefore;
    g_fake.mappingAnswer = c.mappingAnswer;
    g_fake.readAnswer = c.readAnswer;
    g_fake.restoreAnswer = c.restoreAnswer;
    ActionRun run(Element(c.element).Attr(L"Url", L"http://ox.example"));
    auto* action = dynamic_cast<COxTrustedSiteAction*>(run.Action());
    ASSERT_NE(nullptr, action) << c.what;
    action->UseZoneObjects(kFakes);
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(run.Execute())) << c.what;
    EXPECT_EQ(std::wstring(c.calls), Joined(g_fake.calls)) << c.what;
    EXPECT_EQ(c.flagsAfter, g_fake.flags) << c.what;
  }
}

TEST(TrustedSite, CreationFailuresComeBackAndNothingIsLeftHeld) {
  g_fake = FakeZone();
  g_fake.securityCreation = REGDB_E_CLASSNOTREG;
  EXPECT_EQ(static_cast<uint32_t>(REGDB_E_CLASSNOTREG), OxSetTrustedSiteMapping(L"*.ox.example", 0, kFakes));
  EXPECT_EQ(L"create security", Joined(g_fake.calls));

  g_fake = FakeZone();
  g_fake.zoneCreation = E_OUTOFMEMORY;
  EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), OxSetTrustedSiteMapping(L"*.ox.example", 1, kFakes));
  EXPECT_EQ(L"create security; create zones; release", Joined(g_fake.calls));

  g_fake = FakeZone();
  EXPECT_EQ(OX_E_INVALID_ARG, OxSetTrustedSiteMapping(L"", 0, kFakes));
  EXPECT_TRUE(g_fake.calls.empty());
}

TEST(TrustedSite, LoadFailuresTouchNothing) {
  const struct {
    const char* what;
    Element element;
    uint32_t result;
  } cases[] = {
      {"no Url", Element(L"AddTrustedSite"), OX_E_XML_NO_ATTRIBUTE},
      {"empty Url", Element(L"AddTrustedSite").Attr(L"Url", L""), OX_E_INVALID_ARG},
      {"empty Url on delete", Element(L"DelTrustedSite").Attr(L"Url", L""), OX_E_INVALID_ARG},
  };
  for (const auto& c : cases) {
    g_fake = FakeZone();
    ActionRun run(c.element);
    auto* action = dynamic_cast<COxTrustedSiteAction*>(run.Action());
    ASSERT_NE(nullptr, action) << c.what;
    action->UseZoneObjects(kFakes);
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(run.Execute())) << c.what;
    EXPECT_TRUE(g_fake.calls.empty()) << c.what;
  }
}

TEST(TrustedSite, Description) {
  oxtest::ScriptElement templates(
      L"<ActionDescString><AddTrustedSite><en_us>Trust $[url]</en_us></AddTrustedSite>"
      L"<DelTrustedSite><en_us>Distrust $[url] ($[Url])</en_us></DelTrustedSite></ActionDescString>");
  const struct {
    const wchar_t* element;
    const wchar_t* text;
  } cases[] = {{L"AddTrustedSite", L"Trust *.ox.example"},
               {L"DelTrustedSite", L"Distrust *.ox.example ($[Url])"}};
  for (const auto& c : cases) {
    ActionRun run(Element(c.element).Attr(L"Url", L"*.ox.example"));
    COxText text;
    ASSERT_EQ(0u, run.Action()->Describe(templates.Item(), nullptr, &text));
    EXPECT_EQ(std::wstring(c.text), text.Wide());
  }
}

// --- The real platform ------------------------------------------------------

const CLSID kZoneManagerClsid = {
    0x7B8A2D95, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};
const CLSID kSecurityManagerClsid = {
    0x7B8A2D94, 0x0AC9, 0x11D1, {0x89, 0x6C, 0x00, 0xC0, 0x4F, 0xB6, 0xBF, 0xC4}};

// The platform's zone manager, for reading and restoring the zone's flags.
class RealZone {
 public:
  RealZone() {
    CoInitialize(nullptr);
    CoCreateInstance(kZoneManagerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetZoneManager,
                     reinterpret_cast<void**>(&zones_));
    CoCreateInstance(kSecurityManagerClsid, nullptr, CLSCTX_INPROC_SERVER, IID_IInternetSecurityManager,
                     reinterpret_cast<void**>(&security_));
    original_ = Flags();
  }
  ~RealZone() {
    SetFlags(original_);
    if (security_) security_->Release();
    if (zones_) zones_->Release();
    CoUninitialize();
  }
  bool Ready() const { return zones_ != nullptr && security_ != nullptr; }
  DWORD Flags() {
    ZONEATTRIBUTES attributes = {};
    attributes.cbSize = sizeof(attributes);
    zones_->GetZoneAttributes(2, &attributes);
    return attributes.dwFlags;
  }
  void SetFlags(DWORD flags) {
    ZONEATTRIBUTES attributes = {};
    attributes.cbSize = sizeof(attributes);
    zones_->GetZoneAttributes(2, &attributes);
    attributes.dwFlags = flags;
    zones_->SetZoneAttributes(2, &attributes);
  }
  // What the platform answers for the mapping itself, undone where it was
  // made, so the action meets the same state.
  HRESULT PlatformAnswer(const wchar_t* pattern, DWORD flags) {
    HRESULT hr = security_->SetZoneMapping(2, pattern, flags);
    if (SUCCEEDED(hr)) security_->SetZoneMapping(2, pattern, flags == SZM_CREATE ? SZM_DELETE : SZM_CREATE);
    return hr;
  }

 private:
  IInternetZoneManager* zones_ = nullptr;
  IInternetSecurityManager* security_ = nullptr;
  DWORD original_ = 0;
};

TEST(TrustedSiteOnThePlatform, AnswersComeBackUnchangedAndTheZoneIsAsBefore) {
  RealZone zone;
  ASSERT_TRUE(zone.Ready());
  const struct {
    const char* what;
    DWORD flagsBefore;
  } settings[] = {{"verification on", zone.Flags() | kVerification},
                  {"verification off", zone.Flags() & ~kVerification}};
  for (const auto& s : settings) {
    zone.SetFlags(s.flagsBefore);
    const std::wstring pattern = L"http://" + oxtest::UniqueName(L"oxsite") + L".example";
    // Windows maps the pattern and removes it again below; Wine refuses both.
    const HRESULT platformAdd = zone.PlatformAnswer(pattern.c_str(), SZM_CREATE);
    const uint32_t expectedAdd =
        platformAdd == HRESULT_FROM_WIN32(ERROR_FILE_EXISTS) ? 0u : static_cast<uint32_t>(platformAdd);
    EXPECT_EQ(oxtest::Hex(expectedAdd),
              oxtest::Hex(oxtest::ExecuteElement(Element(L"AddTrustedSite").Attr(L"Url", pattern))))
        << s.what;
    EXPECT_EQ(s.flagsBefore, zone.Flags()) << s.what;
    oxtest::ExecuteElement(Element(L"DelTrustedSite").Attr(L"Url", pattern));
    EXPECT_EQ(s.flagsBefore, zone.Flags()) << s.what;
    // A pattern that was never mapped: the platform's refusal, unchanged.
    const std::wstring never = L"https://" + oxtest::UniqueName(L"oxnever") + L".example";
    const HRESULT platformDelete = zone.PlatformAnswer(never.c_str(), SZM_DELETE);
    EXPECT_EQ(oxtest::Hex(static_cast<uint32_t>(platformDelete)),
              oxtest::Hex(oxtest::ExecuteElement(Element(L"DelTrustedSite").Attr(L"Url", never))))
        << s.what;
    EXPECT_EQ(s.flagsBefore, zone.Flags()) << s.what;
  }
}

TEST(TrustedSiteOnThePlatform, TheThreadsComStateIsAsBefore) {
  using oxtest::ComApartment;
  for (ComApartment before : {ComApartment::kNone, ComApartment::kSingle, ComApartment::kMulti}) {
    oxtest::ComState state(before);
    oxtest::ExecuteElement(Element(L"AddTrustedSite").Attr(L"Url", L"http://ox-com.example"));
    EXPECT_EQ(before != ComApartment::kNone, state.StillInitialised()) << static_cast<int>(before);
  }
}

}  // namespace
