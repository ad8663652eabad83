// Owning pointers to the instance library's detectors and deciders, which
// free them with the library's own calls. Header only: the Python package
// and the tool share it without linking the rest of the analysis library.
#ifndef VELMORA_ANALYSIS_LIBRARY_HANDLES_H
#define VELMORA_ANALYSIS_LIBRARY_HANDLES_H

#include <memory>

#include "velmora/decisions.h"
#include "velmora/vad.h"

namespace vtool {

struct VadDeleter {
  void operator()(VelmoraVad *v) const { velmora_vad_free(v); }
};
using VadPtr = std::unique_ptr<VelmoraVad, VadDeleter>;

struct DeciderDeleter {
  void operator()(VelmoraVadDecider *d) const { velmora_vad_decider_free(d); }
};
using DeciderPtr = std::unique_ptr<VelmoraVadDecider, DeciderDeleter>;

}  // namespace vtool

#endif  // VELMORA_ANALYSIS_LIBRARY_HANDLES_H
