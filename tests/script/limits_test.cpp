// Scripts the parser must never see: nested too deep, too many attributes on
// one element, too large, or declared UTF-8 without being it. Each is refused
// before the parse with a sentence that says why; the largest script that is
// still allowed loads. And built-in values go into the script as they are.
#include <gtest/gtest.h>

#include <string>

#include "script/ox_script_shape.h"
#include "script/ox_xml_config_script.h"
#include "support/ox_common.h"
#include "tests/common/ox_test_env.h"
#include "tests/script/script_test_util.h"

namespace {

const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config>\n";
const char kTail[] = "</Config>\n";

std::string Nested(uint32_t depth) {
  std::string body;
  for (uint32_t i = 1; i < depth; ++i) body += "<a>";  // Config is the first level
  for (uint32_t i = 1; i < depth; ++i) body += "</a>";
  return body;
}

std::string Attributes(uint32_t count) {
  std::string element = "<CustomInfo><Item";
  for (uint32_t i = 0; i < count; ++i) element += " a" + std::to_string(i) + "=\"x>y\"";
  return element + "/></CustomInfo>";
}

uint32_t LoadText(const std::string& text, COxXmlConfigScript* script) {
  oxtest::ScratchDir dir(L"oxlimits");
  const std::wstring path = dir / L"SetupScript.xml";
  if (!oxtest::WriteFileBytes(path, text)) return OX_E_FAIL;
  return script->Load(scripttest::Ansi(path).c_str());
}

TEST(ScriptLimits, ShapesPastTheBoundsAreRefusedBeforeTheParse) {
  struct Case {
    const char* what;
    std::string body;
    bool loads;
    const char* problem;
  };
  const Case cases[] = {
      {"nesting at the bound", Nested(OX_SCRIPT_MAX_DEPTH), true, ""},
      {"one level more", Nested(OX_SCRIPT_MAX_DEPTH + 1), false, "nested more than 256 deep"},
      {"20,000 levels (once a crash)", Nested(20000), false, "nested more than 256 deep"},
      {"self-closing elements do not nest", std::string(5000, ' ') + "<a/><a/><a/>", true, ""},
      {"a comment is not an element", "<!--" + std::string(3000, '<') + "-->", true, ""},
      {"attributes at the bound", Attributes(OX_SCRIPT_MAX_ATTRIBUTES), true, ""},
      {"one attribute more", Attributes(OX_SCRIPT_MAX_ATTRIBUTES + 1), false, "1025 attributes"},
  };
  for (const Case& c : cases) {
    COxXmlConfigScript script;
    const uint32_t rc = LoadText(kHead + c.body + kTail, &script);
    EXPECT_EQ(c.loads, rc == OX_OK) << c.what << ": 0x" << std::hex << rc;
    if (!c.loads) {
      EXPECT_EQ(OX_E_INVALID_DATA, rc) << c.what;
      EXPECT_NE(std::string::npos, script.Problem().find(c.problem)) << c.what << ": " << script.Problem();
    } else {
      EXPECT_TRUE(script.Problem().empty()) << c.what << ": " << script.Problem();
    }
  }
}

TEST(ScriptLimits, AScriptLargerThanTheBoundIsRefused) {
  const std::string filler = "<!--" + std::string(OX_SCRIPT_MAX_BYTES, ' ') + "-->";
  COxXmlConfigScript script;
  EXPECT_EQ(OX_E_INVALID_DATA, LoadText(kHead + filler + kTail, &script));
  EXPECT_NE(std::string::npos, script.Problem().find("bytes long")) << script.Problem();
}

TEST(ScriptLimits, ADeclaredUtf8ScriptMustBeUtf8) {
  struct Case {
    const char* what;
    std::string value;
    bool loads;
    size_t badAt;  // within the value
  };
  const Case cases[] = {
      {"Chinese in UTF-8", "\xE4\xB8\xAD\xE6\x96\x87", true, 0},
      {"a four-byte character", "\xF0\x9F\x98\x80", true, 0},
      {"a lone continuation byte", "ab\x80", false, 2},
      {"a cut sequence", "a\xE4\xB8", false, 1},
      {"an overlong slash", "\xC0\xAF", false, 0},
      {"a surrogate", "x\xED\xA0\x80", false, 1},
      {"a GBK byte pair", "\xD6\xD0", false, 0},
  };
  for (const Case& c : cases) {
    const std::string head = std::string(kHead) + "<SetupInfo><ProductName>";
    COxXmlConfigScript script;
    const uint32_t rc = LoadText(head + c.value + "</ProductName></SetupInfo>" + kTail, &script);
    EXPECT_EQ(c.loads, rc == OX_OK) << c.what;
    if (!c.loads) {
      const std::string offset = "byte " + std::to_string(head.size() + c.badAt) + " ";
      EXPECT_NE(std::string::npos, script.Problem().find(offset)) << c.what << ": " << script.Problem();
    }
  }
  // A GBK script's bytes are GBK's to judge.
  COxXmlConfigScript gbk;
  EXPECT_EQ(OX_OK, LoadText("<?xml version=\"1.0\" encoding=\"gbk\"?>\n<Config><SetupInfo><ProductName>"
                            "\xD6\xD0</ProductName></SetupInfo></Config>\n",
                            &gbk));
}

TEST(ScriptLimits, BuiltInValuesAreInsertedAsTheyAre) {
  // An installer renamed setup$(win).exe, or a work directory with "$(" in
  // its path: the value is a name, never a reference.
  COxXmlConfigScript script;
  ASSERT_EQ(OX_OK, LoadText(std::string(kHead) +
                                "<SetupInfo><ProductName>$(srcroot)x</ProductName>"
                                "<Publisher>$(language)</Publisher></SetupInfo>" +
                                kTail,
                            &script));
  ASSERT_EQ(1, script.SetBuiltinVariables("C:\\adv$(pf32)\\w&$(x\\"));
  ASSERT_EQ(OX_OK, script.ExpandVariables());
  EXPECT_EQ(L"C:\\adv$(pf32)\\w&$(x\\x", scripttest::Value(script, "ProductName"));
  EXPECT_EQ(L"1", scripttest::Value(script, "Publisher").substr(0, 1));
}

}  // namespace
