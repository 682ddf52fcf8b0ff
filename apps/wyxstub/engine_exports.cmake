# Writes the engine's dynamic list: every symbol that a module beside the engine takes from it or
# has in common with it (cmake -DNM=<nm> -DOUTPUT=<file> -DMODULES=<a.so;b.so> -P this file).
# The engine exports those it defines and no others, so each module still binds to the engine's
# one copy of what they share, while the linker may leave out whatever neither the engine nor a
# module reaches. Names with a version (name@VERSION) are the system libraries' and stay out.
set(names "")
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D -P ${module} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "engine_exports: ${NM} cannot list ${module}")
  endif()
  string(REGEX MATCHALL "(^|\n)[^ @\n]+ [A-Za-z]" found "${listing}")
  foreach(entry IN LISTS found)
    string(REGEX REPLACE "^\n?([^ ]+) .$" "\\1" name "${entry}")
    list(APPEND names "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)
set(text "{\n")
foreach(name IN LISTS names)
  string(APPEND text "  \"${name}\";\n")
endforeach()
string(APPEND text "};\n")
# Rewritten only when it changes, so that a module rebuilt alike does not relink the engine.
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
