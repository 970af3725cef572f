#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace marvolin {
namespace {

struct Sample {
  std::string Name;
  std::int64_t Size = 0;
  int Count = 0;
  bool On = false;
  std::vector<std::string> List;
  std::map<std::string, int> Map;
  std::string hidden;  // in memory only: not listed
};

template <class V, class S>
requires std::same_as<std::remove_const_t<S>, Sample>
void describe(V&& v, S& s) {
  v("Name", s.Name);
  v("Size", s.Size);
  v("Count", s.Count);
  v("On", s.On);
  v("List", s.List);
  v("Map", s.Map);
}

std::string encode(const Sample& s) {
  JsonWriter w;
  writeValue(w, s);
  return w.take();
}

TEST(JsonWriter, WritesFieldsInOrderMapsSortedAbsentListsNull) {
  Sample s{
      .Name = "a", .Size = -9007199254740993, .Count = 3, .On = true, .Map = {{"b", 2}, {"B", 1}, {"a", 0}}};
  s.hidden = "never";
  EXPECT_EQ(
      encode(s),
      R"({"Name":"a","Size":-9007199254740993,"Count":3,"On":true,"List":null,"Map":{"B":1,"a":0,"b":2}})");
  s.List = {"x"};
  s.Map.clear();
  EXPECT_EQ(encode(s),
            R"({"Name":"a","Size":-9007199254740993,"Count":3,"On":true,"List":["x"],"Map":null})");
}

TEST(JsonWriter, EscapesForHtmlAndRepairsBrokenText) {
  std::string out;
  appendJsonString(out, "<a href=\"x\">&</a>\\\n\t\x01\x7f é\xff");
  EXPECT_EQ(out, R"("\u003ca href=\"x\"\u003e\u0026\u003c/a\u003e\\\n\t\u0001)"
                 "\x7f \u00e9\uFFFD\"");
  EXPECT_TRUE(parseJson(out));  // stray bytes never make a document unreadable
}

TEST(JsonReader, MatchesKeysWithoutCaseAndIgnoresUnknown) {
  Sample s;
  auto doc = parseJson(R"({"name":"x","SIZE":5,"count":2,"on":true,"list":["p","q"],"map":{"k":1},
                         "Unknown":{"deep":[1,2]},"hidden":"no"})");
  ASSERT_TRUE(doc);
  ASSERT_TRUE(readValue(*doc, s));
  EXPECT_EQ(s.Name, "x");
  EXPECT_EQ(s.Size, 5);
  EXPECT_EQ(s.Count, 2);
  EXPECT_TRUE(s.On);
  EXPECT_EQ(s.List, (std::vector<std::string>{"p", "q"}));
  EXPECT_EQ(s.Map.at("k"), 1);
  EXPECT_EQ(s.hidden, "");
}

TEST(JsonReader, PrefersExactKeyAndKeepsFieldsOnNull) {
  Sample s{.Name = "kept", .Count = 7};
  auto doc = parseJson(R"({"NAME":"folded","Name":"exact","Count":null})");
  ASSERT_TRUE(readValue(*doc, s));
  EXPECT_EQ(s.Name, "exact");
  EXPECT_EQ(s.Count, 7);
}

TEST(JsonReader, RefusesWrongTypesAndBrokenText) {
  for (const char* text : {R"({"Count":"3"})", R"({"On":1})", R"({"Size":1.5})", R"({"List":"x"})", R"([1])",
                           R"({"Name":)", "{\"Name\":\"\xff\"}"}) {
    Sample s;
    auto doc = parseJson(text);
    EXPECT_FALSE(doc && readValue(*doc, s)) << text;
  }
}

}  // namespace
}  // namespace marvolin
