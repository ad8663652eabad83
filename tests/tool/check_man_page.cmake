# cmake -DMAN=velmora-vad.1 -P check_man_page.cmake: the generated man page
# has the name section and the options of --help, with their limits.
file(READ "${MAN}" page)
foreach(want
    ".TH VELMORA-VAD \"1\"" "velmora-vad \\- voice activity detector" "\\fB\\-\\-block\\-ms\\fR"
    "\\fB\\-\\-raw\\fR" "\\fB\\-\\-jobs\\fR" "341.3125 ms" "\\fB\\-\\-attenuation\\fR")
  string(FIND "${page}" "${want}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${MAN} lacks '${want}'")
  endif()
endforeach()
