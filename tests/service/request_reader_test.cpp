// The reader of requests off a connection, fed as a network would feed it: in any pieces.
#include <gtest/gtest.h>

#include "request_reader.h"

namespace kestrava::service {
namespace {

// Calls next() until it yields nothing after each feed, because one piece can complete several
// requests at once. piece must be above zero, or the loop would never advance; mid() shortens the
// last piece when fewer bytes are left.
std::vector<RawRequest> readAll(RequestReader& reader, const QByteArray& bytes, qsizetype piece) {
  std::vector<RawRequest> out;
  for (qsizetype at = 0; at < bytes.size(); at += piece) {
    reader.feed(bytes.mid(at, piece));
    while (auto r = reader.next()) out.push_back(std::move(*r));
  }
  return out;
}

TEST(RequestReader, ReadsPipelinedRequestsInAnyPieces) {
  // Four requests lie back to back: a blank line before the first, bare \n line ends in the
  // second, and a body in chunks in the third. Chunk sizes are hexadecimal, so A announces 10
  // bytes and the third body is 3 + 10 = 13 bytes long.
  const QByteArray bytes =
      "\r\nPOST /v1/sync/push?x=1 HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nX-A:  spaced \t\r\n\r\nhello"
      "GET /v1/shops HTTP/1.1\nHost: h\n\n"
      "POST /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n3;ext=1\r\nabc\r\nA\r\n0123456789\r\n0\r\nT: 1\r\n\r\n"
      "DELETE /d HTTP/1.0\r\n\r\n";
  // A piece of 1 splits each \r\n and each chunk size line, while bytes.size() hands over all four
  // requests in a single feed. The results must not depend on the cut.
  for (qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), bytes.size()}) {
    SCOPED_TRACE(piece);
    RequestReader reader;
    const auto got = readAll(reader, bytes, piece);
    ASSERT_FALSE(reader.failed()) << reader.errorStatus();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].target, "/v1/sync/push?x=1");
    EXPECT_EQ(got[0].body, "hello");
    EXPECT_EQ(got[0].headers.size(), 3);
    // Headers keep their order of arrival, and the blanks and the tab around the value are gone.
    EXPECT_EQ(got[0].headers[2], (QPair<QByteArray, QByteArray>{"X-A", "spaced"}));
    EXPECT_FALSE(got[0].close);
    EXPECT_EQ(got[1].method, "GET");
    EXPECT_EQ(got[1].body, "");
    EXPECT_EQ(got[2].body, "abc0123456789");
    EXPECT_EQ(got[3].method, "DELETE");
    EXPECT_TRUE(got[3].close);  // HTTP/1.0 without keep-alive
    // The chunked request's trailer line and the final blank line must be consumed too, or bytes
    // would remain here.
    EXPECT_EQ(reader.held(), 0);
  }
}

TEST(RequestReader, RefusesWhatItCannotReadOneWay) {
  struct Case {
    const char* name;
    QByteArray bytes;
    int status;
  };
  // The reader below takes bodies up to 100 bytes. Chunks of hex 40 and 25 are 64 + 37 = 101, so
  // the second size line alone brings the 413, before its data arrives. The literal holding \x01
  // is split because a hex escape would otherwise take the following 2 as another digit.
  const Case cases[] = {
      {"no version", "GET /\r\n\r\n", 400},
      {"another version", "GET / HTTP/2.0\r\n\r\n", 400},
      {"an absolute target", "GET http://h/ HTTP/1.1\r\n\r\n", 400},
      {"a blank before the colon", "GET / HTTP/1.1\r\nHost : h\r\n\r\n", 400},
      {"a folded line", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", 400},
      {"a control byte in a value",
       QByteArray("GET / HTTP/1.1\r\nA: 1\x01"
                  "2\r\n\r\n"),
       400},
      {"two lengths", "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
      {"a length and chunks", "POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n", 400},
      {"a length that is no number", "POST / HTTP/1.1\r\nContent-Length: 1e3\r\n\r\n", 400},
      {"a chunk size that is no number", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", 400},
      {"a chunk without its end", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nab\r\n", 400},
      {"a length over the limit", "POST / HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
      {"chunks over the limit",
       "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n40\r\n" + QByteArray(64, 'a') + "\r\n25\r\n", 413},
      {"a huge chunk size", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffffffffff\r\n", 413},
      {"a head over its limit", "GET / HTTP/1.1\r\nA: " + QByteArray(RequestReader::kMaxHeadBytes, 'a'), 431},
      {"a head line that never ends", "GET /" + QByteArray(RequestReader::kMaxHeadBytes + 1, 'a'), 431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RequestReader reader(100);
    const auto got = readAll(reader, c.bytes, 3);
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(reader.failed());
    EXPECT_EQ(reader.errorStatus(), c.status);
    EXPECT_FALSE(reader.errorCode().isEmpty());
    // Nothing more is kept once it failed.
    reader.feed(QByteArray(1000, 'x'));
    EXPECT_EQ(reader.held(), 0);
  }
  // A refusal after the head keeps the head for the log.
  RequestReader reader(100);
  // The piece is larger than the input, so this is one feed; the refusal comes from the announced
  // length, with no body byte sent.
  readAll(reader, "POST /big HTTP/1.1\r\nContent-Length: 500\r\n\r\n", 1000);
  ASSERT_TRUE(reader.failedHead());
  EXPECT_EQ(reader.failedHead()->target, "/big");
}

}  // namespace
}  // namespace kestrava::service
