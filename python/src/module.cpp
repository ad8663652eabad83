// velmora_vad._core: the detector objects, the segment functions and the
// model facts, as the velmora_vad package presents them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <mutex>
#include <utility>

#include "detector.h"
#include "detector_settings.h"
#include "pcm_buffer.h"
#include "segment_options.h"
#include "segments.h"

namespace py = pybind11;
using namespace vpy;

namespace {

// The settings of a new detector, read from the library, as the defaults of
// the keyword arguments.
struct Defaults {
  int attenuation;
  int hangover;
  std::string input_gain;
};

Defaults library_defaults() {
  const DeciderPtr d(velmora_vad_decider_new(velmora_vad_supported_rate(0)));
  const VelmoraVad *vad = velmora_vad_decider_detector(d.get());
  return {velmora_vad_attenuation(vad), velmora_vad_hangover(vad), input_gain_name(vad)};
}

// ValueError for a rate the detector does not run at.
void check_rate(int rate) {
  if (velmora_vad_rate_frame_samples(rate) < 0) {
    throw py::value_error("sample_rate " + std::to_string(rate) + " Hz is not supported (" +
                          supported_rates_text() + ")");
  }
}

// Settings left as None are the library's defaults, or chosen with auto.
Settings settings_of(std::optional<int> attenuation, std::optional<double> threshold,
                     std::optional<int> hangover, const std::string &input_gain,
                     bool auto_settings) {
  Settings s;
  s.attenuation = attenuation;
  s.threshold = threshold;
  s.hangover = hangover;
  s.input_gain = input_gain;
  s.auto_settings = auto_settings;
  return s;
}

py::list events_list(const std::vector<SegmentEvent> &events) {
  py::list out;
  for (const SegmentEvent &e : events) out.append(py::make_tuple(e.start, e.sample));
  return out;
}

py::array_t<FrameRow> frames_array(const std::vector<FrameRow> &frames) {
  py::array_t<FrameRow> a(static_cast<py::ssize_t>(frames.size()));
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
  if (frames < kNoGilMinFrames) return fn();
  py::gil_scoped_release nogil;
  return fn();
}

// A stream segmenter for Python: its calls run without the GIL, so the
// object serialises them itself.
struct SharedSegmenter {
  template <typename... Args>
  explicit SharedSegmenter(Args &&...args) : seg(std::forward<Args>(args)...) {}
  std::mutex mutex;
  StreamSegmenter seg;
};

constexpr const char *kVadDoc = R"doc(One voice activity detector for one stream of audio.

Vad(sample_rate, *, attenuation=None, threshold=None, hangover=None, input_gain="handle",
    auto=False)

sample_rate: one of SUPPORTED_RATES (8000 to 48000 Hz).
attenuation: input attenuation in dB, the sensitivity setting (a smaller
    value makes quiet input count more); 0 is the bypass (every block is
    voice). None: DEFAULT_ATTENUATION (36), or chosen with auto.
threshold: decision threshold in dB, truncated toward zero; None is the
    rate's own (rate_threshold(sample_rate)), or chosen with auto.
hangover: frames still reported as voice after the last frame above the
    threshold. None: DEFAULT_HANGOVER (45), or chosen with auto.
input_gain: "handle", the audio client's fixed gain of 1.8 (the default,
    as the device applies it), or "none".
auto: the library's automatic settings on a stream: the noise floor and
    speech level are tracked through the detector's own filter and the
    settings left as None chosen from them, again every few frames, so that
    they follow the background (as velmora-vad --auto on standard input;
    the same block decisions for 20 ms blocks). Settings given stay. With
    auto, voice is also let through only with speech cues beyond level
    (periodicity, click crest, syllable modulation), as in velmora-vad
    --auto.

Out-of-range values raise ValueError. Each Vad is independent: threads with
a Vad each run in parallel (the detector runs without the GIL). Its
decisions are bit for bit those of the C library, and of velmora-vad.
)doc";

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

PYBIND11_MODULE(_core, m) {
  m.doc() = "The VelmoraVAD detector (instance library) compiled into the extension.";
  m.attr("__version__") = velmora_vad_version();
  py::list rates;
  for (size_t i = 0; velmora_vad_supported_rate(i) != 0; ++i) {
    rates.append(velmora_vad_supported_rate(i));
  }
  m.attr("SUPPORTED_RATES") = py::tuple(rates);
  PYBIND11_NUMPY_DTYPE(FrameRow, end_sample, level_db, background_db, score_db, threshold_db,
                       hangover, decision, warmup, probability);
  m.attr("FRAME_DTYPE") = py::dtype::of<FrameRow>();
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
        std::vector<py::ssize_t> shape{static_cast<py::ssize_t>(in.frames)};
        if (in.channels == 2) shape.push_back(2);
        py::array_t<int16_t> out(shape);
        std::vector<int16_t> channel(in.frames);
        for (int ch = 0; ch < in.channels; ++ch) {
          in.read(ch, 0, in.frames, channel.data());
          int16_t *dst = out.mutable_data() + ch;
          for (size_t i = 0; i < in.frames; ++i)
            dst[i * static_cast<size_t>(in.channels)] = channel[i];
        }
        return out;
      },
      py::arg("samples"),
      "The 16-bit samples the detector sees for samples (anything Vad.process takes), as an\n"
      "int16 array of frames (x 2 for two channels).");

  m.attr("ATTENUATION_MIN_DB") = VELMORA_VAD_ATTENUATION_MIN_DB;
  m.attr("ATTENUATION_MAX_DB") = VELMORA_VAD_ATTENUATION_MAX_DB;
  m.attr("THRESHOLD_MIN_DB") = VELMORA_VAD_THRESHOLD_MIN_DB;
  m.attr("THRESHOLD_MAX_DB") = VELMORA_VAD_THRESHOLD_MAX_DB;
  m.attr("HANGOVER_MAX_FRAMES") = VELMORA_VAD_HANGOVER_MAX_FRAMES;

  const Defaults d = library_defaults();
  m.attr("DEFAULT_ATTENUATION") = d.attenuation;
  m.attr("DEFAULT_HANGOVER") = d.hangover;

  py::class_<Detector> vad_class(m, "Vad", kVadDoc);
  vad_class
      .def(py::init([](int rate, std::optional<int> attenuation, std::optional<double> threshold,
                       std::optional<int> hangover, const std::string &input_gain,
                       bool auto_settings) {
             return new Detector(
                 rate, settings_of(attenuation, threshold, hangover, input_gain, auto_settings));
           }),
           py::arg("sample_rate"), py::kw_only(), py::arg("attenuation") = py::none(),
           py::arg("threshold") = py::none(), py::arg("hangover") = py::none(),
           py::arg("input_gain") = d.input_gain, py::arg("auto") = false)
      .def(
          "_reinitialise",
          [](Detector &det, int rate, std::optional<int> attenuation,
             std::optional<double> threshold, std::optional<int> hangover,
             const std::string &input_gain, bool auto_settings) {
            det.reinitialise(
                rate, settings_of(attenuation, threshold, hangover, input_gain, auto_settings));
          },
          py::arg("sample_rate"), py::kw_only(), py::arg("attenuation") = py::none(),
          py::arg("threshold") = py::none(), py::arg("hangover") = py::none(),
          py::arg("input_gain") = d.input_gain, py::arg("auto") = false)
      .def(
          "process",
          [](Detector &det, const py::object &samples) {
            const PcmBuffer buf(samples);
            return without_gil_if_long(buf.input().frames,
                                       [&] { return det.process(buf.input()); });
          },
          py::arg("samples"), kProcessDoc)
      .def(
          "is_speech",
          [](Detector &det, const py::object &buf, int sample_rate,
             std::optional<py::ssize_t> length) {
            if (sample_rate != det.rate()) {
              throw py::value_error("sample_rate " + std::to_string(sample_rate) +
                                    " Hz differs from this Vad's " + std::to_string(det.rate()) +
                                    " Hz");
            }
            const PcmBuffer pcm(buf);
            PcmInput in = pcm.input();
            if (length) {
              if (*length < 0 || static_cast<size_t>(*length) > in.frames) {
                throw py::value_error("length " + std::to_string(*length) + " is not within the " +
                                      std::to_string(in.frames) + " samples given");
              }
              in.frames = static_cast<size_t>(*length);
            }
            return without_gil_if_long(in.frames, [&] { return det.process(in); });
          },
          py::arg("buf"), py::arg("sample_rate"), py::arg("length") = py::none(),
          "webrtcvad's call: process(buf) for a Vad at sample_rate (which must be this Vad's).\n"
          "length, if given, uses the first length samples of buf.")
      .def("reset", &Detector::reset,
           "Starts the stream again (warm-up, statistics, filter, frame position) with the same "
           "settings.")
      .def_property_readonly("sample_rate", &Detector::rate, "The sampling rate in Hz.")
      .def_property_readonly("frame_samples", &Detector::frame_samples,
                             "The detector's frame size in samples at this rate.")
      .def_property("attenuation", &Detector::attenuation, &Detector::set_attenuation,
                    "Input attenuation in dB.")
      .def_property("threshold", &Detector::threshold, &Detector::set_threshold,
                    "Decision threshold in dB as set (the detector truncates it toward zero).")
      .def_property("hangover", &Detector::hangover, &Detector::set_hangover, "Hangover in frames.")
      .def_property("input_gain", &Detector::input_gain, &Detector::set_input_gain,
                    "\"handle\" (1.8) or \"none\".")
      .def_property_readonly(
          "frames", [](const Detector &det) { return frames_array(det.frames()); },
          "The frames decided by the latest process/is_speech call: a numpy structured array\n"
          "of FRAME_DTYPE (end_sample, level_db, background_db, score_db, threshold_db,\n"
          "hangover, decision, warmup, probability), end_sample counted from the stream's\n"
          "start; probability: the speech model's, 0 to 32767 over 32768 (-1 without it).")
      .def("__repr__", [](const Detector &det) {
        return "Vad(" + std::to_string(det.rate()) +
               ", attenuation=" + std::to_string(det.attenuation()) +
               ", threshold=" + std::string(py::repr(py::float_(det.threshold()))) +
               ", hangover=" + std::to_string(det.hangover()) + ", input_gain='" +
               det.input_gain() + "')";
      });
  // pybind11 ignores a second __init__ on a constructed object; a Vad
  // initialised again starts over with the new arguments instead.
  {
    const py::object construct = vad_class.attr("__init__");
    vad_class.attr("__init__") = py::cpp_function(
        [construct](py::handle self, py::args args, py::kwargs kwargs) {
          auto *inst = reinterpret_cast<py::detail::instance *>(self.ptr());
          const bool constructed = inst->get_value_and_holder().holder_constructed();
          if (constructed) {
            self.attr("_reinitialise")(*args, **kwargs);
          } else {
            construct(self, *args, **kwargs);
          }
        },
        // Not named __init__: pybind11 would take it for a constructor and
        // skip it on a constructed object.
        py::name("initialise"), py::is_method(vad_class),
        py::doc("Vad(sample_rate, *, attenuation=..., threshold=None, hangover=..., "
                "input_gain=...)"));
  }

  m.def(
      "speech_segments",
      [](const py::object &audio, int rate, double block_ms, double min_speech_ms,
         double min_silence_ms, double pad_ms, bool no_warmup, std::optional<int> attenuation,
         std::optional<double> threshold, std::optional<int> hangover,
         const std::string &input_gain, bool auto_settings) {
        const Settings s = settings_of(attenuation, threshold, hangover, input_gain, auto_settings);
        const SegmentOptions o =
            segment_options(rate, block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup);
        const PcmBuffer buf(audio);
        std::vector<Span> spans;
        {
          py::gil_scoped_release nogil;
          spans = speech_segments(buf.input(), rate, s, o);
        }
        py::list out;
        for (const Span &sp : spans) out.append(py::make_tuple(sp.first, sp.second));
        return out;
      },
      py::arg("audio"), py::arg("sample_rate"), py::kw_only(), py::arg("block_ms"),
      py::arg("min_speech_ms"), py::arg("min_silence_ms"), py::arg("pad_ms"), py::arg("no_warmup"),
      py::arg("attenuation") = py::none(), py::arg("threshold") = py::none(),
      py::arg("hangover") = py::none(), py::arg("input_gain") = d.input_gain,
      py::arg("auto") = false,
      "Segments [(start, end), ...] in samples; see velmora_vad.speech_timestamps.");

  py::class_<SharedSegmenter>(m, "StreamSegmenter",
                              "Segments of a stream fed in pieces; see velmora_vad.VADIterator.")
      .def(py::init([](int rate, double block_ms, double min_speech_ms, double min_silence_ms,
                       double pad_ms, bool no_warmup, std::optional<int> attenuation,
                       std::optional<double> threshold, std::optional<int> hangover,
                       const std::string &input_gain, bool auto_settings) {
             return new SharedSegmenter(
                 rate, settings_of(attenuation, threshold, hangover, input_gain, auto_settings),
                 segment_options(rate, block_ms, min_speech_ms, min_silence_ms, pad_ms, no_warmup));
           }),
           py::arg("sample_rate"), py::kw_only(), py::arg("block_ms"), py::arg("min_speech_ms"),
           py::arg("min_silence_ms"), py::arg("pad_ms"), py::arg("no_warmup"),
           py::arg("attenuation") = py::none(), py::arg("threshold") = py::none(),
           py::arg("hangover") = py::none(), py::arg("input_gain") = d.input_gain,
           py::arg("auto") = false)
      .def(
          "feed",
          [](SharedSegmenter &s, const py::object &samples) {
            const PcmBuffer buf(samples);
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
            py::gil_scoped_release nogil;
            std::lock_guard<std::mutex> lock(s.mutex);
            return s.seg.position();
          },
          "Samples fed since the stream started.");
}
