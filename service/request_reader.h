#pragma once
// Reads HTTP/1.1 requests out of a connection's bytes as they arrive, one after another. It holds
// at most one request's head and body: a head over kMaxHeadBytes, a declared length over the body
// limit or a chunked body growing past it ends the connection's reading with an error status,
// before the body is read or kept.
#include <QByteArray>
#include <QString>

#include <optional>

#include "http_types.h"
#include "requests.h"

namespace kestrava::service {

struct RawRequest {
  QByteArray method;
  QByteArray target;  // as sent, origin form ("/path?query")
  HeaderList headers;
  QByteArray body;
  bool close = false;  // the client asked for the connection to end after the answer
};

class RequestReader {
 public:
  static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
  static constexpr qsizetype kMaxChunkLineBytes = 1024;

  explicit RequestReader(qsizetype maxBodyBytes = kMaxBodyBytes) : maxBody_(maxBodyBytes) {}

  // Takes the next bytes of the connection; ignored once reading failed.
  void feed(const QByteArray& bytes);
  // The next whole request, if the bytes so far hold one.
  std::optional<RawRequest> next();

  bool failed() const { return state_ == State::failed; }
  // Why reading failed: 400 (not HTTP as this service reads it), 413 (body over the limit),
  // 431 (head over its limit), with the error code of the answer.
  int errorStatus() const { return errorStatus_; }
  QString errorCode() const { return errorCode_; }
  // The head of the request that failed, when it had been read (for the request log).
  const std::optional<RawRequest>& failedHead() const { return failedHead_; }
  // Bytes held and not yet given out as a request.
  qsizetype held() const { return buffer_.size() - pos_ + current_.body.size(); }

 private:
  enum class State { head, body, chunkSize, chunkData, chunkEnd, trailer, failed };

  void fail(int status, const char* code);
  bool readHead();
  // One line (without its CR LF) from pos_, or none while it is incomplete; a line longer than
  // `limit` fails reading with `status`.
  std::optional<QByteArray> line(qsizetype limit, int status, const char* code);
  void compact();

  qsizetype maxBody_;
  State state_ = State::head;
  QByteArray buffer_;
  qsizetype pos_ = 0;
  qsizetype scanned_ = 0;    // head: bytes already searched for its end
  qsizetype remaining_ = 0;  // body or chunk bytes still to come
  qsizetype trailerBytes_ = 0;
  RawRequest current_;
  int errorStatus_ = 0;
  QString errorCode_;
  std::optional<RawRequest> failedHead_;
};

}  // namespace kestrava::service
