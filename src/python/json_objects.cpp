/*
 * Decodes JSON text straight into Python dicts, lists, str, int, float, bool and None.
 * json_objects builds a Decoder over the bytes and asks it for one document. value dispatches on
 * the first byte to object, array, string, number or a literal, and containers recurse through
 * nested. Every builder returns a new reference, or nullptr with a Python exception set, and Ref
 * drops partial results on each failure path. Keys without escapes are cached in keys_ for the
 * decoder's lifetime, which holds one reference per entry until the destructor drops it.
 */
#include "python/json_objects.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "base/ascii.h"
#include "base/utf8.h"
#include "output/json.h"


namespace bc::python {
namespace {

// Owns one reference.
struct Ref {
  // Null means nothing is owned, which Py_XDECREF accepts; copying is deleted so one reference is
  // never dropped twice.
  PyObject* p = nullptr;
  Ref() = default;
  explicit Ref(PyObject* o) : p(o) {}
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() { Py_XDECREF(p); }
  // Hands the reference to the caller so the destructor no longer drops it; each success path
  // returns through here.
  PyObject* release() {
    PyObject* o = p;
    p = nullptr;
    return o;
  }
};

class Decoder {
 public:
  // begin_ serves only error offsets and p_ is the cursor; the text must outlive the decoder,
  // since keys_ holds views into it.
  explicit Decoder(std::string_view text)
      : begin_(reinterpret_cast<const unsigned char*>(text.data())),
        p_(begin_),
        end_(begin_ + text.size()) {}
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Drops only the cache's own reference to each key; objects already returned keep theirs.
  ~Decoder() {
    for (auto& [text, key] : keys_) Py_DECREF(key);
  }

  PyObject* document() {
    skip_space();
    Ref v(value());
    if (!v.p) return nullptr;
    skip_space();
    // Space may surround the value but nothing else may follow: "1 2" fails with "extra data at
    // byte 2".
    if (p_ != end_) return fail("extra data");
    return v.release();
  }

 private:
  // Always returns nullptr, so callers return its result directly.
  PyObject* fail(const char* what) {
    PyErr_Format(PyExc_ValueError, "JSON: %s at byte %zd", what,
                 static_cast<Py_ssize_t>(p_ - begin_));
    return nullptr;
  }

  void skip_space() {
    while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
  }

  bool literal(const char* word, size_t n) {
    // The length check comes first, so a truncated "tru" at the end is never compared past end_.
    if (static_cast<size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
    p_ += n;
    return true;
  }

  PyObject* value() {
    if (p_ == end_) return fail("value expected");
    switch (*p_) {
      case '{':
        // A 't', 'f' or 'n' that does not begin its full word breaks out of the switch to the same
        // error as any other byte.
        return nested(&Decoder::object);
      case '[':
        return nested(&Decoder::array);
      case '"':
        ++p_;
        return string(false);
      case 't':
        if (literal("true", 4)) Py_RETURN_TRUE;
        break;
      case 'f':
        if (literal("false", 5)) Py_RETURN_FALSE;
        break;
      case 'n':
        if (literal("null", 4)) Py_RETURN_NONE;
        break;
      default:
        if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) return number();
    }
    return fail("value expected");
  }

  // Containers count against the interpreter's recursion limit, as they do
  // in json.loads, so a deep nesting raises RecursionError there and here.
  PyObject* nested(PyObject* (Decoder::*container)()) {
    // The leave call runs whether or not the container succeeded, so the result is held and
    // returned after it.
    if (Py_EnterRecursiveCall(" while decoding a JSON document")) return nullptr;
    PyObject* v = (this->*container)();
    Py_LeaveRecursiveCall();
    return v;
  }

  PyObject* object() {
    ++p_;  // {
    Ref dict(PyDict_New());
    if (!dict.p) return nullptr;
    skip_space();
    if (p_ != end_ && *p_ == '}') {
      ++p_;
      return dict.release();
    }
    for (;;) {
      // A trailing comma, as in {"a":1,}, reaches here and fails with "key expected".
      if (p_ == end_ || *p_ != '"') return fail("key expected");
      ++p_;
      Ref key(string(true));
      if (!key.p) return nullptr;
      skip_space();
      if (p_ == end_ || *p_ != ':') return fail("':' expected");
      ++p_;
      skip_space();
      Ref v(value());
      // PyDict_SetItem takes its own references, so key and v still drop theirs; a repeated key
      // replaces the earlier value.
      if (!v.p || PyDict_SetItem(dict.p, key.p, v.p) != 0) return nullptr;
      skip_space();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        skip_space();
        continue;
      }
      if (p_ != end_ && *p_ == '}') {
        ++p_;
        return dict.release();
      }
      return fail("',' or '}' expected");
    }
  }

  PyObject* array() {
    ++p_;  // [
    Ref list(PyList_New(0));
    if (!list.p) return nullptr;
    skip_space();
    if (p_ != end_ && *p_ == ']') {
      ++p_;
      return list.release();
    }
    // A trailing comma, as in [1,], makes value() fail with "value expected".
    for (;;) {
      Ref v(value());
      if (!v.p || PyList_Append(list.p, v.p) != 0) return nullptr;
      skip_space();
      if (p_ != end_ && *p_ == ',') {
        ++p_;
        skip_space();
        continue;
      }
      if (p_ != end_ && *p_ == ']') {
        ++p_;
        return list.release();
      }
      return fail("',' or ']' expected");
    }
  }

  // After the opening quote. Most strings hold no escape: their end is found
  // with the encoder's own scan, and they become a str straight from the
  // bytes. Keys without escapes are made once per document and shared, as
  // json.loads does.
  PyObject* string(bool is_key) {
    const unsigned char* start = p_;
    const unsigned char* s =
        start + json_plain_prefix({reinterpret_cast<const char*>(start), static_cast<size_t>(end_ - start)},
                                  features_);
    if (s == end_) return fail("unterminated string");
    // Any stop other than the closing quote hands the already scanned prefix to escaped_string, so
    // it is not scanned again.
    if (*s != '"') return escaped_string(start, s);
    const std::string_view raw(reinterpret_cast<const char*>(start), static_cast<size_t>(s - start));
    p_ = s + 1;
    if (is_key) {
      // The cache is looked up by raw bytes before any decoding, so a repeated key costs one
      // lookup and an INCREF.
      auto found = keys_.find(raw);
      if (found != keys_.end()) {
        Py_INCREF(found->second);
        return found->second;
      }
    }
    PyObject* str = PyUnicode_DecodeUTF8(raw.data(), static_cast<Py_ssize_t>(raw.size()), nullptr);
    if (str && is_key) {
      // Interning may swap str for an existing equal object; the INCREF after it is the reference
      // the cache keeps.
      PyUnicode_InternInPlace(&str);
      Py_INCREF(str);
      try {
        keys_.emplace(raw, str);
      } catch (...) {
        Py_DECREF(str);  // not remembered; the key itself is still good
      }
    }
    return str;
  }

  // Four hex digits at p_, or -1.
  long hex4() {
    // p_ moves only when all four digits are valid, giving a value in 0..0xFFFF.
    if (end_ - p_ < 4) return -1;
    long v = 0;
    for (int i = 0; i < 4; ++i) {
      const int d = hex_digit(static_cast<char>(p_[i]));
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    p_ += 4;
    return v;
  }

  PyObject* escaped_string(const unsigned char* start, const unsigned char* s) {
    // scratch_ starts with the plain prefix; the loop appends decoded bytes up to the closing
    // quote.
    scratch_.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(s - start));
    bool surrogate = false;
    p_ = s;
    for (;;) {
      if (p_ == end_) return fail("unterminated string");
      const unsigned char c = *p_;
      if (c == '"') break;
      // Raw bytes below 0x20 must be escaped inside a string.
      if (c < 0x20) return fail("control character in string");
      if (c != '\\') {
        scratch_ += static_cast<char>(c);
        ++p_;
        continue;
      }
      if (++p_ == end_) return fail("unterminated string");
      const unsigned char e = *p_++;
      switch (e) {
        case '"': scratch_ += '"'; break;
        case '\\': scratch_ += '\\'; break;
        case '/': scratch_ += '/'; break;
        case 'b': scratch_ += '\b'; break;
        case 'f': scratch_ += '\f'; break;
        case 'n': scratch_ += '\n'; break;
        case 'r': scratch_ += '\r'; break;
        case 't': scratch_ += '\t'; break;
        case 'u': {
          long cp = hex4();
          if (cp < 0) return fail("bad \\u escape");
          // A high surrogate and a low one escaped after it are one
          // character.
          if (cp >= 0xD800 && cp <= 0xDBFF && end_ - p_ >= 6 && p_[0] == '\\' && p_[1] == 'u') {
            const unsigned char* back = p_;
            p_ += 2;
            const long low = hex4();
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              p_ = back;
            }
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) surrogate = true;
          // A lone surrogate keeps its three-byte form, read back with the
          // "surrogatepass" handler: json.loads keeps it too.
          append_utf8(scratch_, static_cast<uint32_t>(cp));
          break;
        }
        default:
          // Steps back so the reported offset points at the bad escape letter.
          --p_;
          return fail("bad escape");
      }
    }
    ++p_;  // "
    return PyUnicode_DecodeUTF8(scratch_.data(), static_cast<Py_ssize_t>(scratch_.size()),
                                surrogate ? "surrogatepass" : nullptr);
  }

  PyObject* number() {
    const unsigned char* start = p_;
    if (*p_ == '-') ++p_;
    const unsigned char* digits = p_;
    // A leading 0 stands alone: "01" stops after the 0 and the 1 fails later as unexpected data.
    if (p_ != end_ && *p_ == '0') {
      ++p_;
    } else {
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
    }
    if (p_ == digits) return fail("digit expected");
    const size_t int_digits = static_cast<size_t>(p_ - digits);
    bool is_float = false;
    if (p_ != end_ && *p_ == '.') {
      const unsigned char* frac = ++p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == frac) return fail("digit expected");
      is_float = true;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
      ++p_;
      if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
      const unsigned char* exp = p_;
      while (p_ != end_ && *p_ >= '0' && *p_ <= '9') ++p_;
      if (p_ == exp) return fail("digit expected");
      is_float = true;
    }
    // Up to 18 digits stay below the long long maximum, so they are summed directly; longer
    // integers go through PyLong_FromString.
    if (!is_float && int_digits <= 18) {
      long long v = 0;
      for (const unsigned char* d = digits; d != p_; ++d) v = v * 10 + (*d - '0');
      return PyLong_FromLongLong(*start == '-' ? -v : v);
    }
    const std::string copy(reinterpret_cast<const char*>(start), static_cast<size_t>(p_ - start));
    if (!is_float) return PyLong_FromString(copy.c_str(), nullptr, 10);
    const double d = PyOS_string_to_double(copy.c_str(), nullptr, nullptr);
    // -1.0 is also a valid result, so only a set exception marks failure.
    if (d == -1.0 && PyErr_Occurred()) return nullptr;
    return PyFloat_FromDouble(d);
  }

  const unsigned char* begin_;
  const unsigned char* p_;
  const unsigned char* end_;
  std::unordered_map<std::string_view, PyObject*> keys_;
  std::string scratch_;
  // Read once per decoder and passed to every prefix scan.
  const cpu::Features features_ = cpu::features();
};

}  // namespace

PyObject* json_objects(std::string_view text) {
  // A bad_alloc from the scratch string or the cache becomes MemoryError; unwinding runs the
  // Decoder's and each Ref's destructors.
  try {
    Decoder decoder(text);
    return decoder.document();
  } catch (const std::bad_alloc&) {
    return PyErr_NoMemory();
  }
}

}  // namespace bc::python
