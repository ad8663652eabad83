// velmora_vad._core: the detector objects, the segment functions and the
// model facts, as the velmora_vad package presents them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <mutex>
#include <utility>

#include "detector.h"
#include "detector_settings.h"
#include "pcm_buffer.h"
#include "keywords.h"
#include "segment_options.h"
#include "segments.h"

namespace py = pybind11;
using namespace vpy;

namespace {

// ValueError for a rate the detector does not run at.
void check_rate(int rate) {
  // The frame-size lookup doubles as the support test: a negative result marks a rate the library
  // doesn't run at.
  if (velmora_vad_rate_frame_samples(rate) < 0) throw py::value_error(unsupported_rate_text(rate));
}

// For rows the module itself needs while it loads. A missing one means this code and the library
// disagree, so it throws logic_error, which makes the import fail, where option() answers a
// caller's unknown name with KeyError.
const VelmoraVadOption &row(const char *name) {
  const VelmoraVadOption *o = option_row(name);
  if (!o) throw std::logic_error(std::string("the library has no option ") + name);
  return *o;
}

// Copies a row into a new dict, so changes made in Python don't reach the library's table. The
// integer flag becomes a bool, and the range text comes from the library so that it matches its
// messages.
py::dict option_dict(const VelmoraVadOption &o) {
  py::dict d;
  d["name"] = o.name;
  d["unit"] = o.unit;
  d["min"] = o.min;
  d["max"] = o.max;
  d["default"] = o.default_value;
  d["integer"] = o.integer != 0;
  d["summary"] = o.summary;
  d["range"] = range_text(&o);
  return d;
}

// Vad's first argument: an aggressiveness mode (py-webrtcvad's Vad(mode)) or
// a sampling rate; sample_rate= and mode= may be given instead.
void configure(Detector &det, const py::object &first, const py::object &sample_rate,
               const py::kwargs &kwargs) {
  // All arguments are parsed and checked before det is touched, so a call that fails here leaves
  // the detector with its former settings and stream.
  Options opts = parse_options(kwargs, kDetector);
  std::optional<int> rate;
  if (!sample_rate.is_none()) {
    // Python's bool is a subclass of int and passes the index test, so it is refused explicitly;
    // otherwise True would be read as a rate of 1. A float has no __index__ and fails the second
    // test.
    if (PyBool_Check(sample_rate.ptr()) || !PyIndex_Check(sample_rate.ptr())) {
      throw py::type_error("sample_rate must be an int");
    }
    rate = py::int_(sample_rate).cast<int>();
  }
  if (!first.is_none()) {
    // An int, or a number that is one (numpy's integers).
    if (PyBool_Check(first.ptr()) || !PyIndex_Check(first.ptr()) || PyFloat_Check(first.ptr())) {
      throw py::type_error("Vad takes an aggressiveness mode or a sampling rate (an int), not " +
                           std::string(py::repr(first)));
    }
    // The value alone decides what the argument means, with the mode range tested first: Vad(2)
    // sets the mode, while a number above that range must be a rate the library has a frame size
    // for.
    const long v = py::int_(first).cast<long>();
    if (v >= VELMORA_VAD_MODE_MIN && v <= VELMORA_VAD_MODE_MAX) {
      // mode= is already in opts, so giving both is an error even when the two values agree.
      if (opts[Key::kMode]) throw py::type_error("Vad got the mode twice (positional and mode=)");
      // Stored as a double like the other numeric options, so a positional mode and mode= reach
      // det.configure in the same form.
      opts[Key::kMode] = static_cast<double>(v);
    } else if (v > 0 && v <= INT32_MAX && velmora_vad_rate_frame_samples(static_cast<int>(v)) > 0) {
      if (rate) throw py::type_error("Vad got the sampling rate twice (positional and sample_rate=)");
      rate = static_cast<int>(v);
    } else {
      // Negative numbers, unsupported rates and values beyond 32 bits all end here. The message
      // names both accepted meanings because the code can't tell which one was intended.
      throw py::value_error("Vad takes an aggressiveness mode (" +
                            std::to_string(VELMORA_VAD_MODE_MIN) + " to " +
                            std::to_string(VELMORA_VAD_MODE_MAX) +
                            ", as py-webrtcvad's Vad(mode)) or a sampling rate (" +
                            supported_rates_text() + " Hz), not " + std::to_string(v));
    }
  }
  // A positional rate has passed this test already; this catches one given as sample_rate=. With
  // neither given, rate stays empty and the detector is configured without one.
  if (rate) check_rate(*rate);
  det.configure(rate, opts);
}

// Attenuation, threshold and hangover are shown only when the rate is known. Without a rate the
// text is, for example, "Vad(mode=None, auto=True, input_gain='handle')".
std::string repr_of(const Detector &det) {
  std::string s = "Vad(";
  const std::optional<int> rate = det.rate();
  const std::optional<int> mode = det.mode();
  if (rate) s += std::to_string(*rate) + ", ";
  s += "mode=" + (mode ? std::to_string(*mode) : std::string("None"));
  s += std::string(", auto=") + (det.auto_settings() ? "True" : "False");
  if (rate) {
    // Python's own repr writes the threshold in its short form: 12.5 stays "12.5", where
    // std::to_string would give "12.500000".
    s += ", attenuation=" + std::to_string(det.attenuation()) +
         ", threshold_db=" + std::string(py::repr(py::float_(det.threshold_db()))) +
         ", hangover=" + std::to_string(det.hangover());
  }
  s += ", input_gain='" + det.input_gain() + "')";
  return s;
}

// Creates Python objects, so callers must hold the GIL again by the time they get here. The order
// of the events is kept.
py::list events_list(const std::vector<SegmentEvent> &events) {
  py::list out;
  for (const SegmentEvent &e : events) out.append(py::make_tuple(e.start, e.sample));
  return out;
}

// Copies the frames, so the array owns its memory and stays valid when a later call replaces the
// detector's list. It needs the dtype registered at module start.
py::array_t<VelmoraVadFrame> frames_array(const std::vector<VelmoraVadFrame> &frames) {
  py::array_t<VelmoraVadFrame> a(static_cast<py::ssize_t>(frames.size()));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!frames.empty())
    std::memcpy(a.mutable_data(), frames.data(), frames.size() * sizeof frames[0]);
  return a;
}

// Calls shorter than this many frames keep the GIL: handing it to another
// thread and taking it back costs more than the detector's work on them
// (about 5 ns a sample), and under contention far more (eight threads on
// 2048-sample calls ran at half the speed of one with it released).
constexpr size_t kNoGilMinFrames = 4096;

// Runs fn without the GIL when frames is large enough to pay for it.
template <typename Fn>
auto without_gil_if_long(size_t frames, Fn &&fn) {
  // fn may run with or without the GIL, so it must not touch Python objects. 4095 frames keep the
  // lock, 4096 release it.
  if (frames < kNoGilMinFrames) return fn();
  // The guard takes the GIL back after fn's result exists, and also when fn throws, so callers can
  // build Python objects from the result at once.
  py::gil_scoped_release nogil;
  return fn();
}

// A stream segmenter for Python: its calls run without the GIL, so the
// object serialises them itself.
struct SharedSegmenter {
  // Builds the segmenter in place. It registers its own address with the decider as callback
  // context, so it must not be copied or moved afterwards.
  template <typename... Args>
  explicit SharedSegmenter(Args &&...args) : seg(std::forward<Args>(args)...) {}
  // Whoever holds this mutex must not wait for the GIL: a short feed waits for the mutex with the
  // GIL held, and the two would deadlock. Each method therefore drops the mutex before it takes
  // the GIL back.
  std::mutex mutex;
  StreamSegmenter seg;
};

constexpr const char *kProcessDoc =
    R"doc(Runs samples through the detector and returns its latest decision.

samples: bytes (or bytearray, memoryview) of 16-bit little-endian PCM,
    array('h'), or any buffer or numpy array of int16 (used in place, no
    copy), or of float32/float64 in +-1.0 full scale (converted as
    velmora-vad converts float files: x * 32768 rounded to nearest, clipped
    to 16 bits, NaN as 0). A 2-D array of frames x 2 channels goes through
    the detector's two-channel path; frames x 1 is mono.

Blocks may have any length and be split or joined freely: the detector's
frames run across calls. Returns True for voice.
)doc";

}  // namespace

// The body runs at import, and an exception thrown in it makes the import fail.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The VelmoraVAD detector (instance library) compiled into the extension.";
  m.attr("__version__") = velmora_vad_version();
  py::list rates;
  // The library ends its list of rates with 0, so no separate count is needed.
  for (size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    rates.append(velmora_vad_supported_rate(i));
  }
  m.attr("SUPPORTED_RATES") = py::tuple(rates);
  // Registers the struct's fields under these names as a numpy dtype. This must come before the
  // dtype::of call below and before frames_array makes its first array.
  PYBIND11_NUMPY_DTYPE(VelmoraVadFrame, end_sample, level_db, background_db, score_db, threshold_db,
                       hangover, decision, warmup);
  m.attr("FRAME_DTYPE") = py::dtype::of<VelmoraVadFrame>();
  m.def(
      "rate_frame_samples",
      [](int rate) {
        check_rate(rate);
        return velmora_vad_rate_frame_samples(rate);
      },
      py::arg("sample_rate"),
      "The detector's frame size in samples at sample_rate; ValueError if unsupported.");
  m.def(
      "rate_threshold",
      [](int rate) {
        check_rate(rate);
        return velmora_vad_rate_threshold(rate);
      },
      py::arg("sample_rate"),
      "The default threshold in dB at sample_rate; ValueError if unsupported.");
  m.def("warmup_frames", &velmora_vad_warmup_frames,
        "Frames reported as voice by the warm-up after creation or reset.");

  m.def(
      "to_pcm16",
      [](const py::object &samples) {
        const PcmBuffer buf(samples);
        const PcmInput &in = buf.input();
        // Mono gives a one-dimensional array, even for input shaped frames x 1; two channels give
        // frames x 2.
        std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(in.frames)};
        if (in.channels == 2) shape.push_back(2);
        py::array_t<int16_t> out(shape);
        // read() writes one channel as a contiguous run, so each channel passes through this
        // scratch buffer before it is interleaved.
        std::vector<int16_t> channel(in.frames);
        for (int ch = 0; ch < in.channels; ++ch) {
          in.read(ch, 0, in.frames, channel.data());
          // Starts at the channel's first sample and steps by the channel count: frame 3 of the
          // right channel goes to index 1 + 3 * 2 = 7.
          int16_t *dst = out.mutable_data() + ch;
          for (size_t i = 0; i < in.frames; ++i)
            dst[i * static_cast<size_t>(in.channels)] = channel[i];
        }
        return out;
      },
      py::arg("samples"),
      "The 16-bit samples the detector sees for samples (anything Vad.process takes), as an\n"
      "int16 array of frames (x 2 for two channels).");

  // The library's option table and error texts, by name.
  m.def(
      "option",
      [](const std::string &name) {
        const VelmoraVadOption *o = option_row(name.c_str());
        if (!o) throw py::key_error("no option named '" + name + "'");
        return option_dict(*o);
      },
      py::arg("name"),
      "The library's row for one setting (velmora/options.h): name, unit, min, max, default,\n"
      "integer, summary and range (the range as every front end's messages write it).");
  m.def(
      "option_names",
      [] {
        py::list names;
        // The table has no count here; the first null row ends it.
        for (size_t i = 0; velmora_vad_option_at(i) != nullptr; ++i) {
          names.append(velmora_vad_option_at(i)->name);
        }
        return py::tuple(names);
      },
      "The names of the library's option table, in its order.");
  m.def("strerror", &velmora_vad_strerror, py::arg("code"),
        "The library's text for one of its error codes.");
  m.attr("KEYWORDS") = keywords_for_python();

  // The limits are read from the option table, so they can't drift from the library's ranges. Rows
  // hold doubles; settings counted in whole steps are cast to int, while the threshold's limits
  // keep their type.
  m.attr("ATTENUATION_MIN_DB") = static_cast<int>(row("attenuation_db").min);
  m.attr("ATTENUATION_MAX_DB") = static_cast<int>(row("attenuation_db").max);
  m.attr("THRESHOLD_MIN_DB") = row("threshold_db").min;
  m.attr("THRESHOLD_MAX_DB") = row("threshold_db").max;
  m.attr("HANGOVER_MAX_FRAMES") = static_cast<int>(row("hangover_frames").max);
  m.attr("DEFAULT_ATTENUATION") = static_cast<int>(row("attenuation_db").default_value);
  m.attr("DEFAULT_HANGOVER") = static_cast<int>(row("hangover_frames").default_value);

  py::class_<Detector>(m, "Detector",
                       "The detector object under velmora_vad.Vad (which documents it).")
      .def(py::init<>())
      .def("_configure", &configure, py::arg("mode_or_rate") = py::none(), py::kw_only(),
           py::arg("sample_rate") = py::none(),
           "Starts over with these arguments, as Vad(...) takes them.")
      .def(
          "process",
          [](Detector &det, const py::object &samples) {
            // buf must live until the detector returns: it keeps the caller's memory exported
            // while other Python threads may run. It is built and released with the GIL held.
            const PcmBuffer buf(samples);
            return without_gil_if_long(buf.input().frames,
                                       [&] { return det.process(buf.input()); });
          },
          py::arg("samples"), kProcessDoc)
      .def(
          "is_speech",
          [](Detector &det, const py::object &buf, int sample_rate,
             std::optional<py::ssize_t> length) {
            check_rate(sample_rate);
            const PcmBuffer pcm(buf);
            // A copy of the description, not of the samples, so that length can shorten it.
            PcmInput in = pcm.input();
            if (length) {
              // The sign is tested before the cast to an unsigned type. Zero is accepted and gives
              // an empty block; for two channels, length counts frames, not single values.
              if (*length < 0 || static_cast<size_t>(*length) > in.frames) {
                throw py::value_error("length " + std::to_string(*length) + " is not within the " +
                                      std::to_string(in.frames) + " samples given");
              }
              in.frames = static_cast<size_t>(*length);
            }
            // The shortened count decides about the GIL: 480 samples taken from a buffer of 5000
            // keep it.
            return without_gil_if_long(in.frames,
                                       [&] { return det.process_at(sample_rate, in); });
          },
          py::arg("buf"), py::arg("sample_rate"), py::arg("length") = py::none(),
          "py-webrtcvad's call: process(buf) at sample_rate, which must be this Vad's (a Vad\n"
          "made without a rate takes it from its first call). length, if given, uses the first\n"
          "length samples of buf.")
      .def("reset", &Detector::reset,
           "Starts the stream again (warm-up, statistics, filter, frame position) with the same "
           "settings.")
      .def("set_mode", &Detector::set_mode, py::arg("mode"),
           "py-webrtcvad's call: the aggressiveness preset, 0 (least) to 3 (most aggressive), as\n"
           "margins over the automatic settings; None clears it.")
      .def_property_readonly("sample_rate", &Detector::rate,
                             "The sampling rate in Hz (None until the first is_speech call of a "
                             "Vad made without one).")
      .def_property_readonly("frame_samples", &Detector::frame_samples,
                             "The detector's frame size in samples at this rate.")
      .def_property_readonly("mode", &Detector::mode, "The aggressiveness preset, or None.")
      .def_property_readonly("auto", &Detector::auto_settings,
                             "Whether the automatic settings are on.")
      .def_property("attenuation", &Detector::attenuation, &Detector::set_attenuation,
                    "Input attenuation in dB, in force (chosen or set).")
      .def_property("threshold_db", &Detector::threshold_db, &Detector::set_threshold_db,
                    "The detector's threshold in dB, in force (the detector truncates it toward "
                    "zero).")
      .def_property("hangover", &Detector::hangover, &Detector::set_hangover,
                    "Hangover in frames, in force.")
      .def_property("input_gain", &Detector::input_gain, &Detector::set_input_gain,
                    "\"handle\" (1.8) or \"none\".")
      .def_property("threshold", &Detector::speech_threshold, &Detector::set_speech_threshold,
                    "The speech model's line, 0 to 1, as silero-vad's threshold.")
      .def_property_readonly(
          "frames", [](const Detector &det) { return frames_array(det.frames()); },
          "The frames decided by the latest process/is_speech call: a numpy structured array\n"
          "of FRAME_DTYPE (end_sample, level_db, background_db, score_db, threshold_db,\n"
          "hangover, decision, warmup), end_sample counted from the stream's start.")
      .def_property_readonly("probability", &Detector::probability,
                             "The speech model's probability (0 to 1) of the latest frame the "
                             "latest call decided; None when it decided none or the model is "
                             "not in force.")
      .def("__repr__", &repr_of);

  m.def(
      "speech_segments",
      [](const py::object &audio, int rate, const py::kwargs &kwargs) {
        const Options opts = parse_options(kwargs, kSegments);
        // Rejects a block_ms that doesn't suit the rate before the audio is opened.
        check_segment_options(rate, opts);
        const PcmBuffer buf(audio);
        // Declared outside the block below because the spans are found without the GIL, but the
        // list needs it.
        std::vector<Span> spans;
        {
          py::gil_scoped_release nogil;
          spans = speech_segments(buf.input(), rate, opts);
        }
        py::list out;
        for (const Span &sp : spans) out.append(py::make_tuple(sp.first, sp.second));
        return out;
      },
      py::arg("audio"), py::arg("sample_rate"),
      "Segments [(start, end), ...] in samples; see velmora_vad.speech_timestamps.");

  py::class_<SharedSegmenter>(m, "StreamSegmenter",
                              "Segments of a stream fed in pieces; see velmora_vad.VADIterator.")
      .def(py::init([](int rate, const py::kwargs &kwargs) {
             const Options opts = parse_options(kwargs, kSegments);
             check_segment_options(rate, opts);
             // pybind11 takes ownership of the returned pointer and deletes it with the Python
             // object.
             return new SharedSegmenter(rate, opts);
           }),
           py::arg("sample_rate"))
      .def(
          "feed",
          [](SharedSegmenter &s, const py::object &samples) {
            const PcmBuffer buf(samples);
            // The lock is taken inside the lambda, after any release of the GIL, and dropped when
            // the lambda returns, before the GIL is taken back.
            std::vector<SegmentEvent> events = without_gil_if_long(buf.input().frames, [&] {
              std::lock_guard<std::mutex> lock(s.mutex);
              return s.seg.feed(buf.input());
            });
            return events_list(events);
          },
          py::arg("samples"), "Events [(is_start, sample), ...] these samples settle.")
      .def(
          "finish",
          [](SharedSegmenter &s) {
            std::vector<SegmentEvent> events;
            {
              // Declared before the lock, so it is destroyed after it: the mutex is free before
              // this thread waits for the GIL.
              py::gil_scoped_release nogil;
              std::lock_guard<std::mutex> lock(s.mutex);
              events = s.seg.finish();
            }
            return events_list(events);
          },
          "Ends the stream: the remaining events; the segmenter then starts a new stream.")
      .def(
          "reset",
          [](SharedSegmenter &s) {
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(s.mutex);
            s.seg.reset();
          },
          "Drops the stream in progress.")
      .def_property_readonly(
          "position",
          [](SharedSegmenter &s) {
            // Reading the position may wait for a feed in another thread, so the GIL is released
            // here too.
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(s.mutex);
            return s.seg.position();
          },
          "Samples fed since the stream started.");
}
