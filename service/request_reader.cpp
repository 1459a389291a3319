/*
 * Cuts a connection's byte stream into whole requests with a state machine that can stop at any
 * byte and go on when more arrive. feed appends to one buffer, and next runs the states until a
 * request is whole, the bytes run out or reading fails. A head leads either to a body of known
 * length or to the chunk cycle of size, data and end, which a zero size leaves for the trailer.
 * pos_ marks what is consumed, and compact drops those bytes. Several requests may wait in the
 * buffer, so next has to be called until it gives none.
 */
#include "request_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kestrava::service {

namespace {

bool isTokenChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // strchr also finds the string's terminating zero, so a zero byte is ruled out first.
  return ch != 0 && std::strchr("!#$%&'*+-.^_`|~", ch) != nullptr;
}

bool isToken(QByteArrayView s) {
  if (s.isEmpty()) return false;
  for (char c : s)
    if (!isTokenChar(c)) return false;
  return true;
}

// Visible bytes, blanks and bytes of other scripts; no control bytes but the tab.
bool isFieldValue(QByteArrayView s) {
  for (char ch : s) {
    // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20 without
    // the cast.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  }
  return true;
}

bool isTarget(QByteArrayView s) {
  if (s.isEmpty() || s.front() != '/') return false;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7f) return false;
  }
  return true;
}

QByteArray trimmedBlanks(QByteArrayView s) {
  qsizetype from = 0, to = s.size();
  while (from < to && (s[from] == ' ' || s[from] == '\t')) ++from;
  while (to > from && (s[to - 1] == ' ' || s[to - 1] == '\t')) --to;
  return s.sliced(from, to - from).toByteArray();
}

// Compares whole items, so "close" is found in "keep-alive, Close" but not in "closed".
bool hasToken(const QByteArray& list, const char* token) {
  for (const auto& part : list.split(','))
    if (trimmedBlanks(part).compare(token, Qt::CaseInsensitive) == 0) return true;
  return false;
}

}  // namespace

// Frees the held bytes at once, since feed and next do nothing more in the failed state.
// failedHead_ is left as the caller set it.
void RequestReader::fail(int status, const char* code) {
  state_ = State::failed;
  errorStatus_ = status;
  errorCode_ = QString::fromLatin1(code);
  buffer_.clear();
  buffer_.squeeze();
  pos_ = 0;
  current_.body.clear();
  current_.body.squeeze();
}

void RequestReader::feed(const QByteArray& bytes) {
  if (state_ == State::failed) return;
  buffer_.append(bytes);
}

void RequestReader::compact() {
  if (pos_ == 0) return;
  buffer_.remove(0, pos_);
  // scanned_ must keep pointing at the same byte. It can lag behind pos_, as after a body, which
  // is consumed without a head search; the clamp then puts it at the start.
  scanned_ = std::max<qsizetype>(0, scanned_ - pos_);
  pos_ = 0;
}

std::optional<QByteArray> RequestReader::line(qsizetype limit, int status, const char* code) {
  const qsizetype end = buffer_.indexOf('\n', pos_);
  if (end < 0) {
    // Without a line end nothing is consumed and the next call searches again from pos_; it fails
    // only once more than limit bytes are waiting.
    if (buffer_.size() - pos_ > limit) fail(status, code);
    return std::nullopt;
  }
  qsizetype length = end - pos_;
  if (length > 0 && buffer_[end - 1] == '\r') --length;
  if (length > limit) {
    fail(status, code);
    return std::nullopt;
  }
  QByteArray out = buffer_.sliced(pos_, length);
  pos_ = end + 1;
  return out;
}

// On true, state_ is already body or chunkSize. False means either more bytes are needed or
// reading failed, which the caller tells apart by state_. scanned_ stays at the start of the first
// unfinished line, so finished lines are not searched again.
bool RequestReader::readHead() {
  // Up to the empty line that ends the head; blank lines before the request line are passed over.
  qsizetype headEnd = -1;
  for (;;) {
    if (scanned_ < pos_) scanned_ = pos_;
    const qsizetype nl = buffer_.indexOf('\n', scanned_);
    if (nl < 0) {
      if (buffer_.size() - pos_ > kMaxHeadBytes) fail(431, "head_too_large");
      return false;
    }
    const bool empty = nl == scanned_ || (nl == scanned_ + 1 && buffer_[scanned_] == '\r');
    // An empty line at pos_ comes before the request line, any later one ends the head. For
    // "\r\nGET / HTTP/1.1\r\n\r\n" pos_ moves to 2 and the head ends at 20.
    if (empty && scanned_ == pos_) {
      pos_ = scanned_ = nl + 1;
      continue;
    }
    scanned_ = nl + 1;
    if (scanned_ - pos_ > kMaxHeadBytes) {
      fail(431, "head_too_large");
      return false;
    }
    if (empty) {
      headEnd = scanned_;
      break;
    }
  }
  QList<QByteArray> lines = buffer_.sliced(pos_, headEnd - pos_).split('\n');
  pos_ = headEnd;
  for (auto& l : lines)
    if (l.endsWith('\r')) l.chop(1);
  while (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();

  // The parts are split at single spaces, so an extra space makes a further item and the line is
  // refused.
  const QList<QByteArray> start = lines.isEmpty() ? QList<QByteArray>{} : lines.front().split(' ');
  if (start.size() != 3 || !isToken(start[0]) || !isTarget(start[1]) ||
      (start[2] != "HTTP/1.1" && start[2] != "HTTP/1.0")) {
    fail(400, "bad_request");
    return false;
  }
  RawRequest r;
  r.method = start[0];
  r.target = start[1];
  const bool oldVersion = start[2] == "HTTP/1.0";
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray& l = lines[i];
    const qsizetype colon = l.indexOf(':');
    // No folded lines, no blank before the colon.
    if (colon <= 0 || !isToken(QByteArrayView(l).first(colon)) || !isFieldValue(QByteArrayView(l).sliced(colon + 1))) {
      failedHead_ = r;
      fail(400, "bad_request");
      return false;
    }
    r.headers.append({l.first(colon), trimmedBlanks(QByteArrayView(l).sliced(colon + 1))});
  }

  std::optional<QByteArray> length, encoding;
  bool keepAlive = false;
  for (const auto& [name, value] : r.headers) {
    if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
      // Repeated lengths pass only when their text is the same: "5" twice is fine, "5" and "05"
      // are not.
      if (length && *length != value) {
        failedHead_ = r;
        fail(400, "bad_request");
        return false;
      }
      length = value;
    } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
      // Repeated fields are joined, so "chunked" sent twice becomes "chunked,chunked" and fails
      // the comparison below.
      encoding = encoding ? *encoding + ',' + value : value;
    } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
      if (hasToken(value, "close")) r.close = true;
      if (hasToken(value, "keep-alive")) keepAlive = true;
    }
  }
  // HTTP/1.0 ends the connection after one answer unless keep-alive is asked for. A "close" wins
  // over a "keep-alive" in either version.
  if (oldVersion && !keepAlive) r.close = true;

  if (encoding) {
    // Only chunked, and never beside a length: a body framed two ways is read two ways.
    if (length || oldVersion || trimmedBlanks(*encoding).compare("chunked", Qt::CaseInsensitive) != 0) {
      failedHead_ = r;
      fail(400, "bad_request");
      return false;
    }
    current_ = std::move(r);
    state_ = State::chunkSize;
    return true;
  }
  qint64 declared = 0;
  if (length) {
    const QByteArray& digits = *length;
    bool ok = !digits.isEmpty();
    // Checked by hand because toLongLong would also take a sign, as in "+5".
    for (char c : digits) ok = ok && c >= '0' && c <= '9';
    if (!ok) {
      failedHead_ = r;
      fail(400, "bad_request");
      return false;
    }
    // More digits than any allowed length has is over the limit whatever they say.
    declared = digits.size() > 18 ? std::numeric_limits<qint64>::max() : digits.toLongLong();
    if (declared > maxBody_) {
      failedHead_ = r;
      fail(413, "too_large");
      return false;
    }
  }
  current_ = std::move(r);
  // Without a length this is 0, and the body state gives out the request with an empty body at
  // once.
  remaining_ = static_cast<qsizetype>(declared);
  state_ = State::body;
  return true;
}

std::optional<RawRequest> RequestReader::next() {
  for (;;) {
    switch (state_) {
      case State::failed:
        return std::nullopt;
      case State::head:
        if (!readHead()) {
          if (state_ != State::failed) compact();
          return std::nullopt;
        }
        break;
      case State::body: {
        // A body of declared length waits in buffer_ until it is whole, then is taken in one
        // piece.
        if (buffer_.size() - pos_ < remaining_) {
          compact();
          return std::nullopt;
        }
        current_.body = buffer_.sliced(pos_, remaining_);
        pos_ += remaining_;
        remaining_ = 0;
        state_ = State::head;
        RawRequest out = std::move(current_);
        // held() reads current_.body, so the moved-from request is replaced by an empty one.
        current_ = {};
        compact();
        return out;
      }
      case State::chunkSize: {
        const auto l = line(kMaxChunkLineBytes, 400, "bad_request");
        if (!l) {
          if (state_ != State::failed) compact();
          return std::nullopt;
        }
        // Anything after a semicolon is a chunk extension and is ignored: "4;a=b" has size 4.
        const qsizetype semicolon = l->indexOf(';');
        const QByteArray hex = trimmedBlanks(semicolon < 0 ? QByteArrayView(*l) : QByteArrayView(*l).first(semicolon));
        if (hex.isEmpty()) {
          fail(400, "bad_request");
          return std::nullopt;
        }
        qint64 size = 0;
        // The room is compared after each digit, which under the default body limit also keeps a
        // long run of digits from overflowing size. With 10 bytes of room, "1f" passes at 1 and is
        // refused at 31.
        const qint64 room = maxBody_ - current_.body.size();
        for (char c : hex) {
          int digit = -1;
          if (c >= '0' && c <= '9') digit = c - '0';
          if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
          if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
          if (digit < 0) {
            fail(400, "bad_request");
            return std::nullopt;
          }
          size = size * 16 + digit;
          // Past the room left the body is refused, before the chunk's bytes are read.
          if (size > room) {
            failedHead_ = current_;
            failedHead_->body.clear();
            fail(413, "too_large");
            return std::nullopt;
          }
        }
        remaining_ = static_cast<qsizetype>(size);
        state_ = size == 0 ? State::trailer : State::chunkData;
        trailerBytes_ = 0;
        break;
      }
      case State::chunkData: {
        // Chunk bytes move into the body as they arrive, so a large chunk does not have to gather
        // in buffer_ first.
        const qsizetype n = std::min(remaining_, buffer_.size() - pos_);
        current_.body.append(QByteArrayView(buffer_).sliced(pos_, n));
        pos_ += n;
        remaining_ -= n;
        if (remaining_ > 0) {
          compact();
          return std::nullopt;
        }
        state_ = State::chunkEnd;
        break;
      }
      case State::chunkEnd: {
        // The limit of 1 leaves room for a CR whose LF has not arrived yet. "x\n" fits the limit
        // but is not empty, so it is refused below.
        const auto l = line(1, 400, "bad_request");
        if (!l) {
          if (state_ != State::failed) compact();
          return std::nullopt;
        }
        if (!l->isEmpty()) {
          fail(400, "bad_request");
          return std::nullopt;
        }
        state_ = State::chunkSize;
        break;
      }
      case State::trailer: {
        const auto l = line(kMaxHeadBytes, 431, "head_too_large");
        if (!l) {
          if (state_ != State::failed) compact();
          return std::nullopt;
        }
        if (!l->isEmpty()) {
          // Trailer fields are read past, within the head's limit.
          trailerBytes_ += l->size() + 2;
          // The limit given to line bounds one field; this sum bounds all of them together.
          if (trailerBytes_ > kMaxHeadBytes) {
            fail(431, "head_too_large");
            return std::nullopt;
          }
          break;
        }
        state_ = State::head;
        RawRequest out = std::move(current_);
        current_ = {};
        compact();
        return out;
      }
    }
  }
}

}  // namespace kestrava::service
