# Fails unless the page README holds EXAMPLE's text verbatim inside a ```c block.
file(READ ${README} readme)
file(READ ${EXAMPLE} example)
string(FIND "${readme}" "```c\n${example}```" at)
if(at EQUAL -1)
  get_filename_component(name ${EXAMPLE} NAME)
  message(FATAL_ERROR "${README} does not show ${name} verbatim in a ```c block")
endif()
