# The shared platform library exports what modules and programs call, not
# what only tests use (those link the static variant). Fails when a helper
# that exists for tests shows up in its dynamic symbol table again.
execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
                OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the symbols of ${LIBRARY}")
endif()
# The table is read at all: an entry point every module calls is in it.
if(NOT symbols MATCHES "CoCreateInstance")
  message(FATAL_ERROR "no CoCreateInstance among the symbols of ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]*platform::(VirtualClock|ScopedVirtualClock|ResourceTable|RegistryBatch|serial::SystemPortEnumerator|SetDecimalSeparator|ui::KeyPress)[^\n]*"
       leaked "${symbols}")
if(leaked)
  string(REPLACE ";" "\n" leaked "${leaked}")
  message(FATAL_ERROR "test-only symbols exported by ${LIBRARY}:\n${leaked}")
endif()
