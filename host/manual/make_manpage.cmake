# Builds velmidi.1 with help2man from velmidi's own --help texts: the top
# level's, then each command's, gathered into one COMMANDS section, so the
# manual says what the program says. Run with -DVELMIDI= -DHELP2MAN=
# -DVERSION= -DINCLUDE= -DOUT=.
set(commands render play config info apply inspect)
set(extra "${OUT}.commands.h2m")
file(WRITE "${extra}" "[COMMANDS]\n")
foreach(command IN LISTS commands)
  execute_process(COMMAND "${VELMIDI}" ${command} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "velmidi ${command} --help failed (${status})")
  endif()
  # Roff treats a leading dot or quote as a request; backslashes as escapes.
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" help "\n${help}")
  file(APPEND "${extra}" ".SS \"velmidi ${command}\"\n.nf\n${help}\n.fi\n")
endforeach()
execute_process(
  COMMAND "${HELP2MAN}" --no-info --no-discard-stderr --version-string=${VERSION} --section=1
          "--name=render MIDI files through the velmidi.mox plug-in"
          --include=${INCLUDE} --include=${extra} --output=${OUT} "${VELMIDI}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
file(REMOVE "${extra}")
