// The media types a capture may carry and the extensions they lead to.
#include <gtest/gtest.h>

#include "media/capture.h"

namespace marvolin {
namespace {

TEST(CaptureMime, AcceptedTypes) {
  struct Case {
    std::string mime;
    bool valid;
  };
  const Case cases[] = {
      {"video/webm", true},
      {"video/webm; codecs=\"vp9\"", true},
      {"VIDEO/MP4;codecs=avc1.64001f", true},
      {"audio/mp4", true},
      {"audio/webm;codecs=opus", true},
      {"video/mp2t", true},
      {"audio/mpeg", true},
      {"audio/aac", true},
      {"video/x-matroska", false},
      {"video/webm;\tcodecs=vp9", false},
      {"video/webm; codecs=\xc3\xa9", false},
      {"video/webm; codecs=\x7f", false},
      {"video/webm; x=" + std::string(187, 'a'), false},  // 201 bytes
      {"video/webm; x=" + std::string(186, 'a'), true},   // 200 bytes
      {"", false},
      {"video", false},
  };
  for (const auto& c : cases) EXPECT_EQ(validCaptureMime(c.mime), c.valid) << c.mime;
}

TEST(CaptureMime, BaseAndCodecs) {
  EXPECT_EQ(mimeBase(" Video/WebM ; codecs=vp9"), "video/webm");
  EXPECT_EQ(mimeBase("audio/aac"), "audio/aac");
  EXPECT_EQ(mimeCodecs("video/mp4; codecs=\"AVC1.64001F\""), "avc1.64001f");
  EXPECT_EQ(mimeCodecs("video/webm; rate=1; CODECS = 'vp9'"), "vp9");
  EXPECT_EQ(mimeCodecs("video/webm; flag; codecs=vp8"), "vp8");
  EXPECT_EQ(mimeCodecs("video/webm"), "");
  EXPECT_EQ(mimeCodecs("video/webm; profile=2"), "");
}

TEST(CaptureMime, ExtensionsOfSingleTracks) {
  EXPECT_EQ(mimeExt("video/mp4"), ".mp4");
  EXPECT_EQ(mimeExt("audio/mp4"), ".m4a");
  EXPECT_EQ(mimeExt("audio/webm"), ".webm");
  EXPECT_EQ(mimeExt("video/mp2t"), ".ts");
  EXPECT_EQ(mimeExt("audio/mpeg"), ".mp3");
  EXPECT_EQ(mimeExt("audio/aac"), ".aac");
  EXPECT_EQ(mimeExt("video/ogg"), "");
}

TEST(CaptureMime, ContainerOfJoinedTracks) {
  struct Case {
    const char* video;
    const char* audio;
    const char* ext;
  };
  const Case cases[] = {
      {"video/mp4; codecs=avc1.64001f", "audio/mp4; codecs=mp4a.40.2", ".mp4"},
      {"video/mp4; codecs=avc3.640028", "audio/mp4; codecs=\"mp4a.40.2\"", ".mp4"},
      {"video/webm; codecs=vp09.00.10.08", "audio/webm; codecs=opus", ".webm"},
      {"video/webm; codecs=vp9", "audio/webm; codecs=vorbis", ".webm"},
      {"video/webm; codecs=vp8", "audio/webm; codecs=opus", ".webm"},
      {"video/webm; codecs=\"VP9\"", "audio/webm; codecs='Opus'", ".webm"},
      {"video/mp4; codecs=av01.0.05M.08", "audio/mp4; codecs=mp4a.40.2", ".mkv"},
      {"video/mp4; codecs=av01.0.05M.08", "audio/webm; codecs=opus", ".webm"},
      {"video/webm", "audio/webm; codecs=opus", ".mkv"},
      {"video/mp4; codecs=avc1.64001f", "audio/webm; codecs=opus", ".mkv"},
  };
  for (const auto& c : cases) EXPECT_EQ(joinedExt(c.video, c.audio), c.ext) << c.video << " + " << c.audio;
}

}  // namespace
}  // namespace marvolin
