// RegCertFile and UnRegCert against the real certificate stores under Wine.
// Every test works in current-user stores of its own (removed afterwards),
// except where the store name itself is the subject (MY, ROOT, AddressBook);
// those remove what they added.
#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <vector>

#include "actions/cert/ox_cert_store.h"
#include "core/result_codes.h"
#include "gtest/gtest.h"
#include "script/ox_action.h"
#include "support/curve_table.h"
#include "tests/actions/action_test_support.h"
#include "tests/actions/cert/cert_fixtures.h"
#include "tests/common/ox_test_env.h"

using oxtest::ActionRun;
using oxtest::Element;

namespace {

const ::testing::Environment* const kCurves =
    ::testing::AddGlobalTestEnvironment(new certtest::CurveTableEnvironment);

std::string Fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(certtest::ReadFixture(name, &bytes)) << name;
  return bytes;
}

std::wstring FixturePath(const char* name) {
  std::string path = certtest::FixturePath(name);
  return std::wstring(path.begin(), path.end());
}

HCERTSTORE OpenStore(const wchar_t* name, DWORD location) {
  return CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location, name);
}

// How many copies of the certificate the store holds.
int CountIn(const wchar_t* name, DWORD location, const std::string& der) {
  HCERTSTORE store = OpenStore(name, location);
  if (store == nullptr) return -1;
  int count = 0;
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    if (context->cbCertEncoded == der.size() && memcmp(context->pbCertEncoded, der.data(), der.size()) == 0) {
      ++count;
    }
  }
  CertCloseStore(store, 0);
  return count;
}

bool HasKeyBinding(const wchar_t* name, DWORD location, const std::string& der) {
  HCERTSTORE store = OpenStore(name, location);
  if (store == nullptr) return false;
  bool bound = false;
  PCCERT_CONTEXT context = nullptr;
  while ((context = CertEnumCertificatesInStore(store, context)) != nullptr) {
    if (context->cbCertEncoded == der.size() && memcmp(context->pbCertEncoded, der.data(), der.size()) == 0) {
      DWORD size = 0;
      bound = CertGetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, nullptr, &size) != FALSE;
    }
  }
  CertCloseStore(store, 0);
  return bound;
}

// Removes every copy of the certificate from a store the test does not own.
void RemoveFrom(const wchar_t* name, DWORD location, const std::string& der) {
  HCERTSTORE store = OpenStore(name, location);
  if (store == nullptr) return;
  PCCERT_CONTEXT context = CertEnumCertificatesInStore(store, nullptr);
  while (context != nullptr) {
    if (context->cbCertEncoded == der.size() && memcmp(context->pbCertEncoded, der.data(), der.size()) == 0) {
      CertDeleteCertificateFromStore(context);
      CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
      context = CertEnumCertificatesInStore(store, nullptr);
    } else {
      context = CertEnumCertificatesInStore(store, context);
    }
  }
  CertCloseStore(store, 0);
}

// A current-user store of the test's own, deleted with everything in it.
class OwnStore {
 public:
  OwnStore() : name_(oxtest::UniqueName(L"OxCertTest")) {}
  ~OwnStore() {
    CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER | CERT_STORE_DELETE_FLAG,
                  name_.c_str());
  }
  const wchar_t* Name() const { return name_.c_str(); }
  int Count(const std::string& der) const { return CountIn(Name(), CERT_SYSTEM_STORE_CURRENT_USER, der); }

  // Adds the certificate, bound to a key when provider is given. The binding
  // is set on the context before it is added: Wine does not keep one set on a
  // certificate already in a system store.
  void Add(const std::string& der, const wchar_t* provider = nullptr, const wchar_t* container = nullptr,
           DWORD keySpec = AT_KEYEXCHANGE) {
    HCERTSTORE store = OpenStore(Name(), CERT_SYSTEM_STORE_CURRENT_USER);
    ASSERT_NE(nullptr, store);
    PCCERT_CONTEXT context = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), static_cast<DWORD>(der.size()));
    ASSERT_NE(nullptr, context);
    if (provider != nullptr) {
      CRYPT_KEY_PROV_INFO info = {};
      info.pwszProvName = const_cast<wchar_t*>(provider);
      info.pwszContainerName = const_cast<wchar_t*>(container);
      info.dwProvType = PROV_RSA_FULL;
      info.dwKeySpec = keySpec;
      ASSERT_TRUE(CertSetCertificateContextProperty(context, CERT_KEY_PROV_INFO_PROP_ID, 0, &info));
    }
    ASSERT_TRUE(CertAddCertificateContextToStore(store, context, CERT_STORE_ADD_ALWAYS, nullptr));
    CertFreeCertificateContext(context);
    CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    CertCloseStore(store, 0);
  }

 private:
  std::wstring name_;
};

std::wstring DescribeWith(IOxAction* action) {
  oxtest::ScriptElement templates(
      L"<ActionDescString>"
      L"<RegCertFile><en_us>Import $[src] into $[store]</en_us></RegCertFile>"
      L"<UnRegCert><en_us>Remove $[src] from $[store]</en_us></UnRegCert>"
      L"</ActionDescString>");
  COxText text;
  uint32_t result = action->Describe(templates.Item(), nullptr, &text);
  if (result != OX_OK) return L"error " + oxtest::Hex(result);
  return text.Wide();
}

// --- RegCertFile ------------------------------------------------------------

TEST(RegCertFile, WithoutStoreNameImportsIntoTheUsersMyStore) {
  const std::string der = Fixture("rsa2048_sha256.der");
  RemoveFrom(L"MY", CERT_SYSTEM_STORE_CURRENT_USER, der);
  ActionRun run(Element(L"RegCertFile").Attr(L"Src", FixturePath("rsa2048_sha256.der")));
  ASSERT_TRUE(run.Made());
  EXPECT_EQ(0u, run.Execute());
  EXPECT_EQ(1, CountIn(L"MY", CERT_SYSTEM_STORE_CURRENT_USER, der));
  EXPECT_EQ(0, CountIn(L"MY", CERT_SYSTEM_STORE_LOCAL_MACHINE, der));
  EXPECT_EQ(L"Import " + FixturePath("rsa2048_sha256.der") + L" into MY", DescribeWith(run.Action()));
  RemoveFrom(L"MY", CERT_SYSTEM_STORE_CURRENT_USER, der);
}

TEST(RegCertFile, StoreNamesChooseStoreAndLocation) {
  const struct {
    const wchar_t* storeName;
    const wchar_t* opened;
    DWORD location;
    DWORD otherLocation;
  } cases[] = {
      {L"root", L"ROOT", CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER},
      {L"Ca", L"CA", CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER},
      {L"TRUST", L"TRUST", CERT_SYSTEM_STORE_LOCAL_MACHINE, CERT_SYSTEM_STORE_CURRENT_USER},
      {L"AddressBook", L"AddressBook", CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE},
      {L"my", L"MY", CERT_SYSTEM_STORE_CURRENT_USER, CERT_SYSTEM_STORE_LOCAL_MACHINE},
  };
  const std::string der = Fixture("ec_secp384r1.der");
  for (const auto& c : cases) {
    RemoveFrom(c.opened, c.location, der);
    ActionRun run(Element(L"RegCertFile")
                      .Attr(L"Src", FixturePath("ec_secp384r1.der"))
                      .Attr(L"StoreName", c.storeName));
    EXPECT_EQ(0u, run.Execute()) << oxtest::Narrow(c.storeName);
    EXPECT_EQ(1, CountIn(c.opened, c.location, der)) << oxtest::Narrow(c.storeName);
    // The user's view of a machine store also shows the machine's
    // certificates, so only a user store is checked from the other side.
    if (c.location == CERT_SYSTEM_STORE_CURRENT_USER) {
      EXPECT_EQ(0, CountIn(c.opened, c.otherLocation, der)) << oxtest::Narrow(c.storeName);
    }
    RemoveFrom(c.opened, c.location, der);
  }
}

TEST(RegCertFile, ImportingTwiceKeepsOneCopy) {
  OwnStore store;
  const std::string der = Fixture("ec_prime256v1.der");
  ActionRun first(Element(L"RegCertFile")
                      .Attr(L"Src", FixturePath("ec_prime256v1.der"))
                      .Attr(L"StoreName", store.Name()));
  ActionRun second(Element(L"RegCertFile")
                       .Attr(L"Src", FixturePath("ec_prime256v1.der"))
                       .Attr(L"StoreName", store.Name()));
  EXPECT_EQ(0u, first.Execute());
  EXPECT_EQ(0u, second.Execute());
  EXPECT_EQ(1, store.Count(der));
}

TEST(RegCertFile, ReimportKeepsTheKeyBindingSoUnRegCertStillRemovesIt) {
  OwnStore store;
  const std::string der = Fixture("rsa2048_sha256.der");
  store.Add(der, L"Ox Test CSP", L"ox-container");
  ASSERT_TRUE(HasKeyBinding(store.Name(), CERT_SYSTEM_STORE_CURRENT_USER, der));
  EXPECT_EQ(0u, OxCertImportFile(FixturePath("rsa2048_sha256.der").c_str(), store.Name()));
  EXPECT_EQ(1, store.Count(der));
  EXPECT_TRUE(HasKeyBinding(store.Name(), CERT_SYSTEM_STORE_CURRENT_USER, der));
  EXPECT_EQ(0u,
            OxCertRemoveFromStore(nullptr, store.Name(), OX_CERT_TYPE_RSA, OX_KEY_SPEC_KEYEXCHANGE, nullptr));
  EXPECT_EQ(0, store.Count(der));
}

TEST(RegCertFile, RefusesWhatIsNoCertificateFile) {
  oxtest::ScratchDir dir(L"oxcert");
  ASSERT_TRUE(oxtest::WriteFileBytes(dir / L"empty.der", ""));
  OwnStore store;
  const struct {
    std::wstring path;
    uint32_t result;
  } cases[] = {
      {dir / L"missing.der", ERROR_FILE_NOT_FOUND},
      {dir / L"empty.der", OX_E_INVALID_DATA},
      {FixturePath("rsa2048_sha256.pem"), static_cast<uint32_t>(CRYPT_E_ASN1_BADTAG)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(OxCertImportFile(c.path.c_str(), store.Name())))
        << oxtest::Narrow(c.path);
  }
  EXPECT_EQ(OX_E_INVALID_ARG, OxCertImportFile(L"", store.Name()));
  EXPECT_EQ(OX_E_INVALID_ARG, OxCertAddToStore(store.Name(), nullptr, 10));
}

TEST(RegCertFile, FileOpenElsewhereGivesThePlatformsError) {
  OwnStore store;
  oxtest::ScratchDir dir(L"oxcert");
  const std::wstring path = dir / L"locked.der";
  ASSERT_TRUE(oxtest::WriteFileBytes(path, Fixture("rsa1024_sha1.der")));
  HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(INVALID_HANDLE_VALUE, held);
  EXPECT_EQ(static_cast<uint32_t>(ERROR_SHARING_VIOLATION), OxCertImportFile(path.c_str(), store.Name()));
  CloseHandle(held);
  EXPECT_EQ(0u, OxCertImportFile(path.c_str(), store.Name()));
}

TEST(RegCertFile, LoadRules) {
  const struct {
    const wchar_t* what;
    Element element;
    uint32_t result;
  } cases[] = {
      {L"no Src", Element(L"RegCertFile").Attr(L"StoreName", L"MY"), OX_E_XML_NO_ATTRIBUTE},
      {L"empty Src", Element(L"RegCertFile").Attr(L"Src", L""), OX_E_INVALID_ARG},
      {L"empty StoreName", Element(L"RegCertFile").Attr(L"Src", L"a.der").Attr(L"StoreName", L""),
       OX_E_INVALID_ARG},
      {L"both", Element(L"RegCertFile").Attr(L"Src", L"a.der").Attr(L"StoreName", L"CA"), OX_OK},
  };
  for (const auto& c : cases) {
    ActionRun run(c.element);
    ASSERT_TRUE(run.Made());
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(run.Load())) << oxtest::Narrow(c.what);
  }
  ActionRun run(Element(L"RegCertFile").Attr(L"Src", L"C:\\pkg\\a.der").Attr(L"StoreName", L"Root"));
  EXPECT_EQ(L"Import C:\\pkg\\a.der into Root", DescribeWith(run.Action()));
}

// --- UnRegCert --------------------------------------------------------------

struct Held {
  const char* fixture;
  const wchar_t* provider;  // null: no key binding
  const wchar_t* container;
  DWORD keySpec;
  bool removed;
};

struct RemovalCase {
  const char* what;
  const wchar_t* certType;
  const wchar_t* keySpec;
  const wchar_t* cspName;  // null: attribute absent
  const wchar_t* cntName;
  std::vector<Held> held;
};

TEST(UnRegCert, RemovesOnlyKeyBoundCertificatesThatPassEveryFilter) {
  const wchar_t* csp = L"Ox Test CSP";
  const RemovalCase cases[] = {
      {"RSA, both usages",
       L"RSA",
       L"KEYEXCHANGE|SIGNATURE",
       nullptr,
       nullptr,
       {{"rsa2048_sha256.der", csp, L"c1", AT_KEYEXCHANGE, true},
        {"rsa4096_sha512.der", csp, L"c2", AT_SIGNATURE, true},
        {"rsa1024_sha1.der", nullptr, nullptr, 0, false},
        {"ec_prime256v1.der", csp, L"c3", AT_KEYEXCHANGE, false}}},
      {"rsa in lower case matches nothing",
       L"rsa|sm2|ecc",
       L"KEYEXCHANGE|SIGNATURE",
       nullptr,
       nullptr,
       {{"rsa2048_sha256.der", csp, L"c1", AT_KEYEXCHANGE, false},
        {"ec_prime256v1.der", csp, L"c3", AT_KEYEXCHANGE, false}}},
      {"SIGNATURE alone keeps key-exchange keys",
       L"RSA",
       L"SIGNATURE",
       nullptr,
       nullptr,
       {{"rsa2048_sha256.der", csp, L"c1", AT_KEYEXCHANGE, false},
        {"rsa4096_sha512.der", csp, L"c2", AT_SIGNATURE, true},
        {"rsa1024_sha1.der", csp, L"c3", 7, true}}},
      {"SM2",
       L"SM2",
       L"KEYEXCHANGE",
       nullptr,
       nullptr,
       {{"sm2_sm3.der", csp, L"c1", AT_KEYEXCHANGE, true},
        {"rsa2048_sha256.der", csp, L"c2", AT_KEYEXCHANGE, false},
        {"rsa_pss_signature.der", csp, L"c3", AT_KEYEXCHANGE, false}}},
      {"ECC takes the named curves",
       L"ECC",
       L"KEYEXCHANGE SIGNATURE",
       nullptr,
       nullptr,
       {{"ec_prime256v1.der", csp, L"c1", AT_SIGNATURE, true},
        {"ec_secp256k1.der", csp, L"c2", AT_KEYEXCHANGE, true},
        {"sm2_sm3.der", csp, L"c3", AT_KEYEXCHANGE, false},
        {"rsa2048_sha256.der", csp, L"c4", AT_KEYEXCHANGE, false}}},
      {"unparsed certificates count as RSA",
       L"RSA",
       L"KEYEXCHANGE",
       nullptr,
       nullptr,
       {{"rsa_pss_signature.der", csp, L"c1", AT_KEYEXCHANGE, true},
        {"ec_explicit_params.der", csp, L"c2", AT_KEYEXCHANGE, true},
        {"ec_secp384r1.der", csp, L"c3", AT_KEYEXCHANGE, false}}},
      {"provider filter ignores case",
       L"RSA",
       L"KEYEXCHANGE",
       L"ox test csp",
       nullptr,
       {{"rsa2048_sha256.der", csp, L"c1", AT_KEYEXCHANGE, true},
        {"rsa4096_sha512.der", L"Other CSP", L"c2", AT_KEYEXCHANGE, false}}},
      {"container filter ignores case",
       L"RSA",
       L"KEYEXCHANGE",
       L"",
       L"OX-KEYS",
       {{"rsa2048_sha256.der", csp, L"ox-keys", AT_KEYEXCHANGE, true},
        {"rsa4096_sha512.der", csp, L"ox-other", AT_KEYEXCHANGE, false},
        {"rsa1024_sha1.der", csp, nullptr, AT_KEYEXCHANGE, false}}},
  };
  for (const RemovalCase& c : cases) {
    OwnStore store;
    for (const Held& h : c.held) store.Add(Fixture(h.fixture), h.provider, h.container, h.keySpec);
    Element element(L"UnRegCert");
    element.Attr(L"StoreName", store.Name()).Attr(L"CertType", c.certType).Attr(L"KeySpec", c.keySpec);
    if (c.cspName) element.Attr(L"CspName", c.cspName);
    if (c.cntName) element.Attr(L"CntName", c.cntName);
    ActionRun run(element);
    ASSERT_TRUE(run.Made()) << c.what;
    EXPECT_EQ(0u, run.Execute()) << c.what;
    for (const Held& h : c.held) {
      EXPECT_EQ(h.removed ? 0 : 1, store.Count(Fixture(h.fixture))) << c.what << ": " << h.fixture;
    }
  }
}

// A certificate whose deletion fails, then one that the platform deletes.
struct RefusingDelete {
  static std::string refused;
  static int refusedCalls;
  static BOOL WINAPI Delete(PCCERT_CONTEXT context) {
    if (context->cbCertEncoded == refused.size() &&
        memcmp(context->pbCertEncoded, refused.data(), refused.size()) == 0) {
      ++refusedCalls;
      CertFreeCertificateContext(context);  // as the platform does on failure
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    return CertDeleteCertificateFromStore(context);
  }
};
std::string RefusingDelete::refused;
int RefusingDelete::refusedCalls = 0;

TEST(UnRegCert, ACertificateThatCannotBeDeletedIsSkippedAndLaterMatchesGo) {
  OwnStore store;
  const char* fixtures[] = {"rsa2048_sha256.der", "rsa4096_sha512.der", "rsa1024_sha1.der",
                            "rsa8192_by_rsa.der"};
  for (const char* f : fixtures) store.Add(Fixture(f), L"Ox Test CSP", L"c", AT_KEYEXCHANGE);
  // Whichever comes first in the store's order is the stubborn one.
  HCERTSTORE open = OpenStore(store.Name(), CERT_SYSTEM_STORE_CURRENT_USER);
  PCCERT_CONTEXT first = CertEnumCertificatesInStore(open, nullptr);
  ASSERT_NE(nullptr, first);
  RefusingDelete::refused.assign(reinterpret_cast<const char*>(first->pbCertEncoded), first->cbCertEncoded);
  CertFreeCertificateContext(first);
  CertCloseStore(open, 0);
  RefusingDelete::refusedCalls = 0;
  const OxCertStoreOps ops = {RefusingDelete::Delete};
  EXPECT_EQ(0u, OxCertRemoveFromStore(nullptr, store.Name(), OX_CERT_TYPE_RSA, OX_KEY_SPEC_KEYEXCHANGE,
                                      nullptr, ops));
  EXPECT_EQ(1, RefusingDelete::refusedCalls) << "tried once, not again in the same run";
  EXPECT_EQ(1, store.Count(RefusingDelete::refused));
  for (const char* f : fixtures) {
    if (Fixture(f) != RefusingDelete::refused) {
      EXPECT_EQ(0, store.Count(Fixture(f))) << f;
    }
  }
}

TEST(UnRegCert, LoadRulesMasksAndDescription) {
  const struct {
    const wchar_t* what;
    Element element;
    uint32_t result;
  } cases[] = {
      {L"no StoreName", Element(L"UnRegCert").Attr(L"CertType", L"RSA").Attr(L"KeySpec", L"SIGNATURE"),
       OX_E_XML_NO_ATTRIBUTE},
      {L"empty CertType",
       Element(L"UnRegCert").Attr(L"StoreName", L"MY").Attr(L"CertType", L"").Attr(L"KeySpec", L"SIGNATURE"),
       OX_E_INVALID_ARG},
      {L"no KeySpec", Element(L"UnRegCert").Attr(L"StoreName", L"MY").Attr(L"CertType", L"RSA"),
       OX_E_XML_NO_ATTRIBUTE},
      {L"optional ones absent",
       Element(L"UnRegCert")
           .Attr(L"StoreName", L"MY")
           .Attr(L"CertType", L"RSA")
           .Attr(L"KeySpec", L"SIGNATURE"),
       OX_OK},
  };
  for (const auto& c : cases) {
    ActionRun run(c.element);
    EXPECT_EQ(oxtest::Hex(c.result), oxtest::Hex(run.Load())) << oxtest::Narrow(c.what);
  }
  const struct {
    const wchar_t* text;
    uint32_t typeMask;
    uint32_t keySpecMask;
  } masks[] = {{L"RSA", 1, 0},      {L"RSA|SM2|ECC", 7, 0},           {L"rsa", 0, 0},
               {L"xxECCxx", 4, 0},  {L"KEYEXCHANGE|SIGNATURE", 0, 3}, {L"signature", 0, 0},
               {L"SIGNATURE", 0, 2}};
  for (const auto& m : masks) {
    EXPECT_EQ(m.typeMask, OxCertTypeMask(m.text)) << oxtest::Narrow(m.text);
    EXPECT_EQ(m.keySpecMask, OxCertKeySpecMask(m.text)) << oxtest::Narrow(m.text);
  }
  ActionRun run(Element(L"UnRegCert")
                    .Attr(L"StoreName", L"MY")
                    .Attr(L"CertType", L"SM2|RSA")
                    .Attr(L"KeySpec", L"SIGNATURE"));
  EXPECT_EQ(L"Remove SM2|RSA from MY", DescribeWith(run.Action()));
}

}  // namespace
