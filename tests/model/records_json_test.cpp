// Every persisted field of every record, each set to a value of its own, survives encoding and
// decoding; the fields are named here one by one, so that a field the JSON form forgets fails.
// The encodings themselves are fixed to the byte, field order and escapes included.
#include "model/records_json.h"

#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "base/json_writer.h"

namespace marvolin {
namespace {

Part filledPart(std::int64_t k) {
  Part p;
  p.Start = 100 * k + 1;
  p.Pos = 100 * k + 2;
  p.End = 100 * k + 3;
  p.Busy = true;
  return p;
}

Job filledJob() {
  Job j;
  j.ID = "0123456789abcdef01234567";
  j.URL = "https://example.com/a?b=1&c=<2>";
  j.Name = "name \"quoted\" é.bin";
  j.Host = "example.com";
  j.Mode = "file";
  j.Quality = "1080";
  j.Source = "Chrome";
  j.Status = "paused";
  j.Error = "error\nline";
  j.Validator = "\"etag\"";
  j.SHA256 = "sha";
  j.Size = 1;
  j.Done = 2;
  j.Speed = 3;
  j.Created = 4;
  j.IdleSeconds = 5;
  j.Lanes = 6;
  j.Target = 7;
  j.Ceiling = 8;
  j.Automatic = true;
  j.Protocol = "HTTP/3";
  j.Phase = "Connecting";
  j.Dir = "/downloads/dir";
  j.Mirrors = {"https://m1.example/", "https://m2.example/"};
  j.Expect = "expect";
  j.Referer = "https://referer.example/";
  j.Owner = "owner";
  j.Ended = 9;
  j.Sources = 10;
  j.RetryAt = 11;
  j.Retries = 12;
  j.Interrupted = true;
  j.Parts = {filledPart(1), filledPart(2)};
  return j;
}

State filledState() {
  State s;
  s.Jobs = {std::make_shared<Job>(filledJob())};
  s.Adaptive = false;
  s.Limit = 21;
  s.Connections = 22;
  s.Folder = "/folder";
  s.RateLimit = 23;
  s.SkipVerify = true;
  s.AutoResume = true;
  s.Schedule = true;
  s.From = 24;
  s.Until = 25;
  s.HTTP3 = true;
  s.Boost = false;
  s.Hosts = {{"b.example", 26}, {"a.example", 27}};
  s.Devices = {{"device", 28}};
  s.LAN = true;
  s.SignIn = "chrome";
  return s;
}

Command filledCommand() {
  Command c;
  c.Adaptive = true;
  c.Action = "settings";
  c.ID = "id";
  c.URL = "https://example.com/";
  c.Mode = "video";
  c.Quality = "720";
  c.Limit = 31;
  c.Connections = 32;
  c.Dir = "/dir";
  c.RateLimit = 33;
  c.SkipVerify = true;
  c.AutoResume = true;
  c.Mirrors = {"https://mirror.example/"};
  c.URLs = {"https://one.example/", "https://two.example/"};
  c.Expect = "expect";
  c.Referer = "referer";
  c.Schedule = true;
  c.HTTP3 = true;
  c.Boost = true;
  c.LAN = true;
  c.Delete = true;
  c.Code = "123456";
  c.From = 34;
  c.Until = 35;
  c.SignIn = "firefox";
  c.Cookies = "a=b";
  return c;
}

void expectSameParts(const std::vector<Part>& got, const std::vector<Part>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Start, want[i].Start) << i;
    EXPECT_EQ(got[i].Pos, want[i].Pos) << i;
    EXPECT_EQ(got[i].End, want[i].End) << i;
    EXPECT_EQ(got[i].Busy, want[i].Busy) << i;
  }
}

void expectSameJob(const Job& got, const Job& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.URL, want.URL);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Host, want.Host.str());
  EXPECT_EQ(got.Mode, want.Mode.str());
  EXPECT_EQ(got.Quality, want.Quality.str());
  EXPECT_EQ(got.Source, want.Source.str());
  EXPECT_EQ(got.Status, want.Status.str());
  EXPECT_EQ(got.Error, want.Error.str());
  EXPECT_EQ(got.Validator, want.Validator);
  EXPECT_EQ(got.SHA256, want.SHA256);
  EXPECT_EQ(got.Size, want.Size);
  EXPECT_EQ(got.Done, want.Done);
  EXPECT_EQ(got.Speed, want.Speed);
  EXPECT_EQ(got.Created, want.Created);
  EXPECT_EQ(got.IdleSeconds, want.IdleSeconds);
  EXPECT_EQ(got.Lanes, want.Lanes);
  EXPECT_EQ(got.Target, want.Target);
  EXPECT_EQ(got.Ceiling, want.Ceiling);
  EXPECT_EQ(got.Automatic, want.Automatic);
  EXPECT_EQ(got.Protocol, want.Protocol.str());
  EXPECT_EQ(got.Phase, want.Phase.str());
  EXPECT_EQ(got.Dir, want.Dir.str());
  EXPECT_EQ(got.Mirrors, want.Mirrors);
  EXPECT_EQ(got.Expect, want.Expect);
  EXPECT_EQ(got.Referer, want.Referer.str());
  EXPECT_EQ(got.Owner, want.Owner.str());
  EXPECT_EQ(got.Ended, want.Ended);
  EXPECT_EQ(got.Sources, want.Sources);
  EXPECT_EQ(got.RetryAt, want.RetryAt);
  EXPECT_EQ(got.Retries, want.Retries);
  EXPECT_EQ(got.Interrupted, want.Interrupted);
  expectSameParts(got.Parts, want.Parts);
}

template <class R>
std::string encoded(const R& record) {
  JsonWriter w;
  writeValue(w, record);
  return w.take();
}

const std::string jobJson =
    R"({"ID":"0123456789abcdef01234567","URL":"https://example.com/a?b=1\u0026c=\u003c2\u003e",)"
    R"("Name":"name \"quoted\" é.bin","Host":"example.com","Mode":"file","Quality":"1080",)"
    R"("Source":"Chrome","Status":"paused","Error":"error\nline","Validator":"\"etag\"","SHA256":"sha",)"
    R"("Size":1,"Done":2,"Speed":3,"Created":4,"IdleSeconds":5,"Lanes":6,"Target":7,"Ceiling":8,)"
    R"("Automatic":true,"Protocol":"HTTP/3","Phase":"Connecting","Dir":"/downloads/dir",)"
    R"("Mirrors":["https://m1.example/","https://m2.example/"],"Expect":"expect",)"
    R"("Referer":"https://referer.example/","Owner":"owner","Ended":9,"Sources":10,"RetryAt":11,)"
    R"("Retries":12,"Interrupted":true,"Parts":[{"Start":101,"Pos":102,"End":103,"Busy":true},)"
    R"({"Start":201,"Pos":202,"End":203,"Busy":true}]})";

TEST(RecordsJson, EveryFieldOfAJobComesBack) {
  Job want = filledJob();
  std::string text = encoded(want);
  EXPECT_EQ(text, jobJson);
  auto doc = parseJson(text);
  ASSERT_TRUE(doc);
  Job got;
  ASSERT_TRUE(readValue(*doc, got));
  expectSameJob(got, want);
}

TEST(RecordsJson, EveryFieldOfTheStateComesBack) {
  State want = filledState();
  std::string text = encodeState(want);
  EXPECT_EQ(text, R"({"Jobs":[)" + jobJson +
                      R"(],"Adaptive":false,"Limit":21,"Connections":22,"Folder":"/folder","RateLimit":23,)"
                      R"("SkipVerify":true,"AutoResume":true,"Schedule":true,"From":24,"Until":25,)"
                      R"("HTTP3":true,"Boost":false,"Hosts":{"a.example":27,"b.example":26},)"
                      R"("Devices":{"device":28},"LAN":true,"SignIn":"chrome"})");
  State got;
  ASSERT_TRUE(decodeState(text, got));
  ASSERT_EQ(got.Jobs.size(), 1u);
  expectSameJob(*got.Jobs.front(), *want.Jobs.front());
  EXPECT_EQ(got.Adaptive, want.Adaptive);
  EXPECT_EQ(got.Limit, want.Limit);
  EXPECT_EQ(got.Connections, want.Connections);
  EXPECT_EQ(got.Folder, want.Folder);
  EXPECT_EQ(got.RateLimit, want.RateLimit);
  EXPECT_EQ(got.SkipVerify, want.SkipVerify);
  EXPECT_EQ(got.AutoResume, want.AutoResume);
  EXPECT_EQ(got.Schedule, want.Schedule);
  EXPECT_EQ(got.From, want.From);
  EXPECT_EQ(got.Until, want.Until);
  EXPECT_EQ(got.HTTP3, want.HTTP3);
  EXPECT_EQ(got.Boost, want.Boost);
  EXPECT_EQ(got.Hosts, want.Hosts);
  EXPECT_EQ(got.Devices, want.Devices);
  EXPECT_EQ(got.LAN, want.LAN);
  EXPECT_EQ(got.SignIn, want.SignIn);
}

TEST(RecordsJson, EveryFieldOfACommandComesBack) {
  Command want = filledCommand();
  std::string text = encoded(want);
  EXPECT_EQ(text,
            R"({"Adaptive":true,"Action":"settings","ID":"id","URL":"https://example.com/",)"
            R"("URLs":["https://one.example/","https://two.example/"],"Mode":"video",)"
            R"("Quality":"720","Limit":31,"Connections":32,"Dir":"/dir","RateLimit":33,"SkipVerify":true,)"
            R"("AutoResume":true,"Mirrors":["https://mirror.example/"],"Expect":"expect","Referer":"referer",)"
            R"("Schedule":true,"HTTP3":true,"Boost":true,"LAN":true,"Delete":true,"Code":"123456","From":34,)"
            R"("Until":35,"SignIn":"firefox","Cookies":"a=b"})");
  auto got = decodeCommand(text);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Adaptive, want.Adaptive);
  EXPECT_EQ(got->Action, want.Action);
  EXPECT_EQ(got->ID, want.ID);
  EXPECT_EQ(got->URL, want.URL);
  EXPECT_EQ(got->Mode, want.Mode);
  EXPECT_EQ(got->Quality, want.Quality);
  EXPECT_EQ(got->Limit, want.Limit);
  EXPECT_EQ(got->Connections, want.Connections);
  EXPECT_EQ(got->Dir, want.Dir);
  EXPECT_EQ(got->RateLimit, want.RateLimit);
  EXPECT_EQ(got->SkipVerify, want.SkipVerify);
  EXPECT_EQ(got->AutoResume, want.AutoResume);
  EXPECT_EQ(got->Mirrors, want.Mirrors);
  EXPECT_EQ(got->URLs, want.URLs);
  EXPECT_EQ(got->Expect, want.Expect);
  EXPECT_EQ(got->Referer, want.Referer);
  EXPECT_EQ(got->Schedule, want.Schedule);
  EXPECT_EQ(got->HTTP3, want.HTTP3);
  EXPECT_EQ(got->Boost, want.Boost);
  EXPECT_EQ(got->LAN, want.LAN);
  EXPECT_EQ(got->Delete, want.Delete);
  EXPECT_EQ(got->Code, want.Code);
  EXPECT_EQ(got->From, want.From);
  EXPECT_EQ(got->Until, want.Until);
  EXPECT_EQ(got->SignIn, want.SignIn);
  EXPECT_EQ(got->Cookies, want.Cookies);
}

}  // namespace
}  // namespace marvolin
