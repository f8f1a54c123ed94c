// vornak._vornak: the library's encoder and decoder for Python, over the
// public C++ API. Results are written straight into the new str or bytes
// (sized for the worst case, then shrunk), and large inputs are worked on
// without the interpreter lock, so that other threads run meanwhile.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "vornak/crypto.hpp"
#include "vornak/piecewise.hpp"
#include "vornak/validate.hpp"

namespace {

// From this many bytes or characters on a call lets other threads run while
// it works: below it, taking the lock back costs more than the work (at a
// few GB/s, 32 KiB take about ten microseconds).
constexpr Py_ssize_t kUnlockedFrom = 32 * 1024;

PyObject* format_error = nullptr;  // vornak.FormatError

// Before 3.12 a str made through the old wide-character API must be readied
// before its characters are read.
bool Ready(PyObject* text) {
#if PY_VERSION_HEX < 0x030C0000
  return PyUnicode_READY(text) == 0;
#else
  static_cast<void>(text);
  return true;
#endif
}

// The bytes of an argument, held until the call returns: a str's UTF-8 (its
// own buffer when it is ASCII), a bytes object's buffer, or the buffer that
// a bytes-like object exports.
class Input {
 public:
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() {
    if (view_.obj) PyBuffer_Release(&view_);
    Py_XDECREF(utf8_);
  }

  // Takes any bytes-like object; false with an error set otherwise. A
  // non-contiguous buffer is no bytes-like object, and says so.
  bool FromBuffer(PyObject* arg, const char* function) {
    if (PyBytes_Check(arg)) {
      Set(PyBytes_AS_STRING(arg), PyBytes_GET_SIZE(arg));
      return true;
    }
    if (!PyObject_CheckBuffer(arg)) {
      PyErr_Format(PyExc_TypeError, "%s argument must be str or a bytes-like object, not '%.200s'",
                   function, Py_TYPE(arg)->tp_name);
      return false;
    }
    if (PyObject_GetBuffer(arg, &view_, PyBUF_SIMPLE) < 0) return false;
    Set(static_cast<const char*>(view_.buf), view_.len);
    return true;
  }

  // Takes the UTF-8 of a str or the bytes of a bytes-like object.
  bool FromPlain(PyObject* arg, const char* function) {
    if (!PyUnicode_Check(arg)) return FromBuffer(arg, function);
    if (!Ready(arg)) return false;
    if (PyUnicode_IS_ASCII(arg)) {
      Set(static_cast<const char*>(PyUnicode_DATA(arg)), PyUnicode_GET_LENGTH(arg));
      return true;
    }
    // A temporary bytes object rather than the UTF-8 that the str could
    // keep for its lifetime: a large text is not held twice afterwards.
    utf8_ = PyUnicode_AsUTF8String(arg);
    if (!utf8_) return false;
    Set(PyBytes_AS_STRING(utf8_), PyBytes_GET_SIZE(utf8_));
    return true;
  }

  const char* data() const { return data_; }
  Py_ssize_t size() const { return size_; }

 private:
  void Set(const char* data, Py_ssize_t size) {
    data_ = data;
    size_ = size;
  }

  const char* data_ = nullptr;
  Py_ssize_t size_ = 0;
  Py_buffer view_{};
  PyObject* utf8_ = nullptr;
};

// How a message shows a character: a byte as the library shows it, and a
// code point beyond one byte as Python escapes it.
std::string Shown(Py_UCS4 c) {
  if (c <= 0xFF) return Vornak::ShowCharacter(static_cast<char>(c));
  char text[16];
  if (c <= 0xFFFF) {
    PyOS_snprintf(text, sizeof text, "'\\u%04X'", static_cast<unsigned>(c));
  } else {
    PyOS_snprintf(text, sizeof text, "'\\U%08X'", static_cast<unsigned>(c));
  }
  return text;
}

// Raises FormatError with the message the vornak tool gives for the fault.
void RaiseFault(std::uint64_t offset, Vornak::FaultKind kind, Py_UCS4 character) {
  const std::string message =
      "offset " + std::to_string(offset) + ": " + Vornak::Describe(kind, Shown(character));
  PyObject* error = PyObject_CallFunction(format_error, "s", message.c_str());
  if (!error) return;
  PyObject* where = PyLong_FromUnsignedLongLong(offset);
  if (where && PyObject_SetAttrString(error, "offset", where) == 0) {
    PyErr_SetObject(format_error, error);
  }
  Py_XDECREF(where);
  Py_DECREF(error);
}

// Where a str first holds a character beyond ASCII, or -1.
Py_ssize_t FirstNonAscii(PyObject* text) {
  const int kind = PyUnicode_KIND(text);
  const void* data = PyUnicode_DATA(text);
  const Py_ssize_t length = PyUnicode_GET_LENGTH(text);
  for (Py_ssize_t i = 0; i < length; ++i) {
    if (PyUnicode_READ(kind, data, i) > 0x7F) return i;
  }
  return -1;
}

// A scrambled text is ASCII: a str that is not either fails (a plain
// ValueError when lenient), or, when strict, goes to the decoder up to and
// including its first non-ASCII character, which stands in as a byte that no
// table holds. The decoder then finds the first fault of the text, at that
// character or before it.
struct NonAscii {
  Py_ssize_t index = -1;  // in the piece, -1 when it is all ASCII
  Py_UCS4 character = 0;
  std::string stand_in;  // the piece up to and including it, as bytes
};
constexpr char kForeignByte = '\x80';

// Reads the text argument of decoding; false with an error set if it is
// neither, or (when lenient) a str beyond ASCII.
bool ReadText(PyObject* arg, const char* function, bool strict, std::uint64_t offset_base,
              Input& in, NonAscii& non_ascii) {
  if (!PyUnicode_Check(arg)) return in.FromBuffer(arg, function);
  if (!Ready(arg)) return false;
  if (PyUnicode_IS_ASCII(arg)) return in.FromPlain(arg, function);
  const Py_ssize_t index = FirstNonAscii(arg);
  const Py_UCS4 character = PyUnicode_READ_CHAR(arg, index);
  if (!strict) {
    PyErr_Format(PyExc_ValueError,
                 "%s argument must be ASCII text or bytes: %s at offset %llu is not ASCII",
                 function, Shown(character).c_str(),
                 static_cast<unsigned long long>(offset_base + static_cast<std::uint64_t>(index)));
    return false;
  }
  non_ascii.index = index;
  non_ascii.character = character;
  non_ascii.stand_in.resize(static_cast<std::size_t>(index) + 1);
  const int kind = PyUnicode_KIND(arg);
  const void* data = PyUnicode_DATA(arg);
  for (Py_ssize_t i = 0; i < index; ++i) {
    non_ascii.stand_in[static_cast<std::size_t>(i)] =
        static_cast<char>(PyUnicode_READ(kind, data, i));
  }
  non_ascii.stand_in.back() = kForeignByte;
  return true;
}

// Runs `work` without the interpreter lock when `unlocked`.
template <typename Work>
std::size_t Unlocked(bool unlocked, Work work) {
  if (!unlocked) return work();
  PyThreadState* state = PyEval_SaveThread();
  const std::size_t result = work();
  PyEval_RestoreThread(state);
  return result;
}

// Decoded bytes are written in pieces straight into their bytes object. A
// small one starts at the most its text can give and is cut to size at the
// end. A large one starts at the least (a byte per two characters) and grows
// once, when the room left would take only small pieces, to the most the
// rest can give: glibc serves a block larger than any freed before it with
// fresh pages from the system every time, and their page faults cost more
// than the decoding.
//
// The next piece: as much of what is left as the room takes; false when
// that is so little that the object should grow first.
bool NextPiece(Py_ssize_t left, Py_ssize_t room, Py_ssize_t* piece) {
  *piece = left < room ? left : room;
  return *piece == left || *piece > left / 4;
}

// Encodes the n bytes at `data` into a new ASCII str. A small result starts
// at the most its input can give and is cut to size at the end. A large one
// is sized exactly, before it is written: glibc serves a block larger than
// any freed before it with fresh pages from the system every time, and their
// page faults cost more than the encoding; an exact request reuses the
// memory of the last result. Update needs room for two characters a byte,
// so the room left takes ever smaller pieces, and the last few bytes go
// through a small buffer.
//
// The lock is released while the bytes are counted and encoded, and a
// bytes-like input may change meanwhile: nothing here trusts the count
// beyond the room it gives. What is left after the pieces goes through the
// small buffer a piece at a time, and only what fits the result is kept.
PyObject* EncodeToStr(Vornak::Encoder& encoder, const char* data, Py_ssize_t n) {
  if (n == 0) return PyUnicode_New(0, 127);
  if (n > PY_SSIZE_T_MAX / 2) return PyErr_NoMemory();
  const auto size = static_cast<std::size_t>(n);
  if (n < kUnlockedFrom) {
    PyObject* out = PyUnicode_New(2 * n, 127);
    if (!out) return nullptr;
    const std::size_t written = Unlocked(n >= kUnlockedFrom, [&] {
      return encoder.Update(data, size, static_cast<char*>(PyUnicode_DATA(out)));
    });
    if (written < 2 * size && PyUnicode_Resize(&out, static_cast<Py_ssize_t>(written)) < 0) {
      Py_XDECREF(out);
      return nullptr;
    }
    return out;
  }
  PyObject* out = nullptr;
  PyThreadState* state = PyEval_SaveThread();
  const std::size_t length = Vornak::EncodedSize(data, size, encoder.position());
  PyEval_RestoreThread(state);
  out = PyUnicode_New(static_cast<Py_ssize_t>(length), 127);
  if (!out) return nullptr;
  char* chars = static_cast<char*>(PyUnicode_DATA(out));
  state = PyEval_SaveThread();
  constexpr std::size_t kTail = 64;
  std::size_t done = 0;
  std::size_t written = 0;
  while (size - done > kTail && (length - written) / 2 >= kTail) {
    const std::size_t piece = std::min(size - done, (length - written) / 2);
    written += encoder.Update(data + done, piece, chars + written);
    done += piece;
  }
  // Unless the input changed, fewer than 2 * kTail bytes are left here, and
  // this takes one step.
  char tail[2 * 2 * kTail];
  while (done < size) {
    const std::size_t piece = std::min(size - done, sizeof(tail) / 2);
    const std::size_t last = encoder.Update(data + done, piece, tail);
    if (written <= length && last <= length - written) std::memcpy(chars + written, tail, last);
    written += last;
    done += piece;
  }
  PyEval_RestoreThread(state);
  if (written != length) {
    Py_DECREF(out);
    // Only a bytes-like input that another thread changes meanwhile can
    // encode to another length than it was counted at.
    PyErr_SetString(PyExc_RuntimeError, "the input changed while it was being encoded");
    return nullptr;
  }
  return out;
}

// Decodes the m characters at `data` into a new bytes object; when `finish`,
// this piece ends the text. Raises FormatError at the first fault of a strict
// decoder, which is then stopped for good.
PyObject* DecodeToBytes(Vornak::Decoder& decoder, const char* data, Py_ssize_t m, bool finish) {
  const bool large = m >= kUnlockedFrom;
  // One byte more than the pieces can give, for Finish.
  Py_ssize_t capacity = large ? (m + 1) / 2 : m + 1;
  PyObject* out = PyBytes_FromStringAndSize(nullptr, capacity);
  if (!out) return nullptr;
  Py_ssize_t done = 0;
  Py_ssize_t written = 0;
  while (done < m && !decoder.fault()) {
    Py_ssize_t piece;
    // Each piece needs room for a byte a character.
    if (!NextPiece(m - done, capacity - written, &piece)) {
      capacity = written + (m - done) + 1;
      if (_PyBytes_Resize(&out, capacity) < 0) return nullptr;
      piece = m - done;
    }
    char* bytes = PyBytes_AS_STRING(out) + written;
    written += static_cast<Py_ssize_t>(Unlocked(large, [&] {
      return decoder.Update(data + done, static_cast<std::size_t>(piece), bytes);
    }));
    done += piece;
  }
  if (finish) {
    if (written == capacity && _PyBytes_Resize(&out, ++capacity) < 0) return nullptr;
    written += static_cast<Py_ssize_t>(decoder.Finish(PyBytes_AS_STRING(out) + written));
  }
  if (const auto& fault = decoder.fault()) {
    Py_DECREF(out);
    RaiseFault(fault->offset, fault->kind, static_cast<unsigned char>(fault->character));
    return nullptr;
  }
  if (written < capacity && _PyBytes_Resize(&out, written) < 0) return nullptr;
  return out;
}

// Decodes a strict text that stops being ASCII: it holds a fault at the
// first non-ASCII character or before, which this raises.
PyObject* RaiseNonAsciiFault(Vornak::Decoder& decoder, const NonAscii& non_ascii,
                             std::uint64_t offset_base) {
  PyObject* decoded = DecodeToBytes(decoder, non_ascii.stand_in.data(),
                                    static_cast<Py_ssize_t>(non_ascii.stand_in.size()), false);
  if (decoded) {  // the stand-in byte is in no table, so this does not happen
    Py_DECREF(decoded);
    PyErr_SetString(PyExc_ValueError, "a scrambled text is ASCII");
    return nullptr;
  }
  const auto& fault = decoder.fault();
  if (fault && fault->offset == offset_base + static_cast<std::uint64_t>(non_ascii.index)) {
    PyErr_Clear();
    RaiseFault(fault->offset, fault->kind, non_ascii.character);
  }
  return nullptr;
}

// ---------------------------------------------------------------- functions

PyDoc_STRVAR(encode_doc,
             "encode($module, data, /)\n--\n\n"
             "Scramble data into printable ASCII.\n\n"
             "data is any bytes-like object (every byte value, NUL included) or a str,\n"
             "which is encoded as UTF-8 first. The result has one or two characters per\n"
             "byte. Encodings made within the same second of calendar time are the same,\n"
             "here, in the C and C++ library and in the vornak tool.");

PyObject* Encode(PyObject*, PyObject* data) {
  Input in;
  if (!in.FromPlain(data, "encode()")) return nullptr;
  Vornak::Encoder encoder;
  return EncodeToStr(encoder, in.data(), in.size());
}

// Reads the arguments (text, /, *, strict=False) of decode().
bool ParseDecodeArguments(PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
                          PyObject** text, bool* strict) {
  const Py_ssize_t keywords = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
  if (nargs != 1) {
    PyErr_Format(PyExc_TypeError, "decode() takes exactly 1 positional argument (%zd given)",
                 nargs);
    return false;
  }
  *text = args[0];
  *strict = false;
  for (Py_ssize_t i = 0; i < keywords; ++i) {
    PyObject* name = PyTuple_GET_ITEM(kwnames, i);
    if (PyUnicode_CompareWithASCIIString(name, "strict") != 0) {
      PyErr_Format(PyExc_TypeError, "decode() got an unexpected keyword argument '%U'", name);
      return false;
    }
    const int value = PyObject_IsTrue(args[nargs + i]);
    if (value < 0) return false;
    *strict = value != 0;
  }
  return true;
}

PyDoc_STRVAR(decode_doc,
             "decode($module, text, /, *, strict=False)\n--\n\n"
             "Turn a scrambled text back into the bytes it was made from.\n\n"
             "text is an ASCII str or a bytes-like object. By default any text decodes,\n"
             "as the C and C++ library decode it: a character outside the scrambled-text\n"
             "alphabet counts as the symbol of value 0. With strict=True a text that\n"
             "encode() could not have produced raises FormatError, whose offset is the\n"
             "position of the first fault. A str beyond ASCII raises ValueError.");

PyObject* Decode(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  PyObject* text;
  bool strict;
  if (!ParseDecodeArguments(args, nargs, kwnames, &text, &strict)) return nullptr;
  Input in;
  NonAscii non_ascii;
  if (!ReadText(text, "decode()", strict, 0, in, non_ascii)) return nullptr;
  Vornak::Decoder decoder(strict ? Vornak::Validation::kStrict : Vornak::Validation::kLenient);
  if (non_ascii.index >= 0) return RaiseNonAsciiFault(decoder, non_ascii, 0);
  return DecodeToBytes(decoder, in.data(), in.size(), true);
}

// ---------------------------------------------------------------- Encoder

// The objects are worked on without the interpreter lock for large pieces;
// `busy` refuses a second thread meanwhile instead of letting both change
// the state at once.
struct EncoderObject {
  PyObject ob_base;
  Vornak::Encoder encoder;
  bool busy;
};

// A call that has an object to itself, or raises RuntimeError.
class Exclusive {
 public:
  Exclusive(bool& busy, const char* what) : busy_(busy), taken_(!busy) {
    if (taken_) {
      busy_ = true;
    } else {
      PyErr_Format(PyExc_RuntimeError, "%s is already working in another thread", what);
    }
  }
  ~Exclusive() {
    if (taken_) busy_ = false;
  }
  Exclusive(const Exclusive&) = delete;
  Exclusive& operator=(const Exclusive&) = delete;
  explicit operator bool() const { return taken_; }

 private:
  bool& busy_;
  bool taken_;
};

bool NoArguments(const char* name, PyObject* args, PyObject* kwargs) {
  if (PyTuple_GET_SIZE(args) == 0 && (!kwargs || PyDict_GET_SIZE(kwargs) == 0)) return true;
  PyErr_Format(PyExc_TypeError, "%s() takes no arguments", name);
  return false;
}

PyObject* EncoderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (!NoArguments("Encoder", args, kwargs)) return nullptr;
  auto* self = reinterpret_cast<EncoderObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  new (&self->encoder) Vornak::Encoder();
  self->busy = false;
  return reinterpret_cast<PyObject*>(self);
}

void EncoderDealloc(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  reinterpret_cast<EncoderObject*>(object)->encoder.~Encoder();
  type->tp_free(object);
  Py_DECREF(type);
}

PyDoc_STRVAR(encoder_update_doc,
             "update($self, data, /)\n--\n\n"
             "Scramble the next piece of the text and return its characters.\n\n"
             "data is bytes-like or a str (as UTF-8), as for encode(). The pieces put\n"
             "together are what one encode() of the whole text gives, however it is cut.");

PyObject* EncoderUpdate(PyObject* object, PyObject* data) {
  auto* self = reinterpret_cast<EncoderObject*>(object);
  Input in;
  if (!in.FromPlain(data, "update()")) return nullptr;
  Exclusive exclusive(self->busy, "this Encoder");
  if (!exclusive) return nullptr;
  return EncodeToStr(self->encoder, in.data(), in.size());
}

PyObject* EncoderPosition(PyObject* object, void*) {
  return PyLong_FromUnsignedLongLong(reinterpret_cast<EncoderObject*>(object)->encoder.position());
}

PyMethodDef encoder_methods[] = {
    {"update", EncoderUpdate, METH_O, encoder_update_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef encoder_getset[] = {
    {"position", EncoderPosition, nullptr, PyDoc_STR("Bytes encoded so far."), nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyDoc_STRVAR(encoder_doc,
             "Encoder()\n--\n\n"
             "Scrambles a text piece by piece, for texts too large to hold at once.\n\n"
             "Feed the pieces in order to update(). The output put together is what one\n"
             "encode() of the whole text gives when made within the same second of\n"
             "calendar time as the Encoder.");

PyType_Slot encoder_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(EncoderNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(EncoderDealloc)},
    {Py_tp_methods, encoder_methods},
    {Py_tp_getset, encoder_getset},
    {Py_tp_doc, const_cast<char*>(encoder_doc)},
    {0, nullptr},
};

PyType_Spec encoder_type_def = {"vornak.Encoder", sizeof(EncoderObject), 0, Py_TPFLAGS_DEFAULT,
                                encoder_slots};

// ---------------------------------------------------------------- Decoder

struct DecoderObject {
  PyObject ob_base;
  Vornak::Decoder decoder;
  std::uint64_t fed;  // characters given so far, for the offsets of faults
  bool strict;
  bool finished;
  bool busy;
  // A strict text's first non-ASCII character, when the decoder stopped on
  // it: the decoder saw only its stand-in.
  bool stopped_on_non_ascii;
  Py_UCS4 non_ascii;
};

PyObject* DecoderNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  static const char* keywords[] = {"strict", nullptr};
  int strict = 0;
  if (!PyArg_ParseTupleAndKeywords(args, kwargs, "|$p:Decoder", const_cast<char**>(keywords),
                                   &strict)) {
    return nullptr;
  }
  auto* self = reinterpret_cast<DecoderObject*>(type->tp_alloc(type, 0));
  if (!self) return nullptr;
  new (&self->decoder)
      Vornak::Decoder(strict ? Vornak::Validation::kStrict : Vornak::Validation::kLenient);
  self->fed = 0;
  self->strict = strict != 0;
  self->finished = false;
  self->busy = false;
  self->stopped_on_non_ascii = false;
  self->non_ascii = 0;
  return reinterpret_cast<PyObject*>(self);
}

void DecoderDealloc(PyObject* object) {
  PyTypeObject* type = Py_TYPE(object);
  reinterpret_cast<DecoderObject*>(object)->decoder.~Decoder();
  type->tp_free(object);
  Py_DECREF(type);
}

// A decoder that found a fault raises it again on every later call; one that
// has finished takes no more.
bool DecoderUsable(DecoderObject* self) {
  if (const auto& fault = self->decoder.fault()) {
    RaiseFault(fault->offset, fault->kind,
               self->stopped_on_non_ascii ? self->non_ascii
                                          : static_cast<unsigned char>(fault->character));
    return false;
  }
  if (self->finished) {
    PyErr_SetString(PyExc_ValueError,
                    "this Decoder has finished its text; make a new one for the next");
    return false;
  }
  return true;
}

PyDoc_STRVAR(decoder_update_doc,
             "update($self, text, /)\n--\n\n"
             "Decode the next piece of the text and return its bytes.\n\n"
             "text is an ASCII str or bytes-like, as for decode(). An escape symbol that\n"
             "ends the piece is kept until the character after it comes. When strict, the\n"
             "first fault raises FormatError, with its offset in the whole text, here and\n"
             "on every later call.");

PyObject* DecoderUpdate(PyObject* object, PyObject* text) {
  auto* self = reinterpret_cast<DecoderObject*>(object);
  Exclusive exclusive(self->busy, "this Decoder");
  if (!exclusive || !DecoderUsable(self)) return nullptr;
  Input in;
  NonAscii non_ascii;
  if (!ReadText(text, "update()", self->strict, self->fed, in, non_ascii)) return nullptr;
  if (non_ascii.index >= 0) {
    RaiseNonAsciiFault(self->decoder, non_ascii, self->fed);
    const auto& fault = self->decoder.fault();
    self->stopped_on_non_ascii =
        fault && fault->offset == self->fed + static_cast<std::uint64_t>(non_ascii.index);
    self->non_ascii = non_ascii.character;
    return nullptr;
  }
  PyObject* out = DecodeToBytes(self->decoder, in.data(), in.size(), false);
  self->fed += static_cast<std::uint64_t>(in.size());
  return out;
}

PyDoc_STRVAR(decoder_finish_doc,
             "finish($self, /)\n--\n\n"
             "End the text: return the byte of an escape symbol that ended it, if any.\n\n"
             "When strict, such an escape symbol raises FormatError instead. A Decoder\n"
             "decodes one text; make a new one for the next.");

PyObject* DecoderFinish(PyObject* object, PyObject*) {
  auto* self = reinterpret_cast<DecoderObject*>(object);
  Exclusive exclusive(self->busy, "this Decoder");
  if (!exclusive || !DecoderUsable(self)) return nullptr;
  PyObject* out = DecodeToBytes(self->decoder, nullptr, 0, true);
  self->finished = out != nullptr;
  return out;
}

PyMethodDef decoder_methods[] = {
    {"update", DecoderUpdate, METH_O, decoder_update_doc},
    {"finish", DecoderFinish, METH_NOARGS, decoder_finish_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(decoder_doc,
             "Decoder(*, strict=False)\n--\n\n"
             "Turns a scrambled text back into bytes piece by piece.\n\n"
             "Feed the pieces in order to update(), then call finish(). The bytes put\n"
             "together are what one decode() of the whole text gives, however it is cut.\n"
             "When strict, the first fault raises FormatError, as decode(strict=True)\n"
             "does.");

PyType_Slot decoder_slots[] = {
    {Py_tp_new, reinterpret_cast<void*>(DecoderNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(DecoderDealloc)},
    {Py_tp_methods, decoder_methods},
    {Py_tp_doc, const_cast<char*>(decoder_doc)},
    {0, nullptr},
};

PyType_Spec decoder_type_def = {"vornak.Decoder", sizeof(DecoderObject), 0, Py_TPFLAGS_DEFAULT,
                                decoder_slots};

// ---------------------------------------------------------------- module

PyMethodDef module_methods[] = {
    {"encode", Encode, METH_O, encode_doc},
    {"decode", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(Decode)),
     METH_FASTCALL | METH_KEYWORDS, decode_doc},
    {nullptr, nullptr, 0, nullptr},
};

PyDoc_STRVAR(module_doc, "The compiled part of the vornak package; import vornak instead.");

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "vornak._vornak",
    module_doc,
    -1,
    module_methods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

PyDoc_STRVAR(format_error_doc,
             "A text that encode() could not have produced, found by strict decoding.\n\n"
             "offset is the 0-based position of the first fault in the whole text.");

// Adds `object` to the module under `name`, taking over one reference.
bool Add(PyObject* module, const char* name, PyObject* object) {
  if (!object) return false;
  if (PyModule_AddObject(module, name, object) < 0) {
    Py_DECREF(object);
    return false;
  }
  return true;
}

}  // namespace

PyMODINIT_FUNC PyInit__vornak() {
  PyObject* module = PyModule_Create(&module_def);
  if (!module) return nullptr;
  // offset is None on a FormatError that the library did not raise.
  PyObject* attributes = Py_BuildValue("{sO}", "offset", Py_None);
  if (attributes) {
    format_error = PyErr_NewExceptionWithDoc("vornak.FormatError", format_error_doc,
                                             PyExc_ValueError, attributes);
    Py_DECREF(attributes);
  }
  Py_XINCREF(format_error);
  if (!Add(module, "FormatError", format_error) ||
      !Add(module, "Encoder", PyType_FromSpec(&encoder_type_def)) ||
      !Add(module, "Decoder", PyType_FromSpec(&decoder_type_def)) ||
      PyModule_AddStringConstant(module, "__version__", VORNAK_VERSION) < 0) {
    Py_DECREF(module);
    return nullptr;
  }
  return module;
}
