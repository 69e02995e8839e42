# Reads the names that the page and the shell share (bridge object, shell flag,
# script message handler, URI scheme, the test builds' service origin) and writes
# the C++ constants and the page's document-start script from them.
function(frerin_generate_shell_contract contract_file template_dir output_dir)
  if(NOT EXISTS "${contract_file}")
    message(FATAL_ERROR "Shell contract not found: ${contract_file}")
  endif()
  file(READ "${contract_file}" contract)
  foreach(pair "bridgeObject;BRIDGE_OBJECT" "shellFlag;FLAG" "messageHandler;MESSAGE_HANDLER" "scheme;SCHEME"
               "testServiceOrigin;TEST_SERVICE_ORIGIN")
    list(GET pair 0 key)
    list(GET pair 1 name)
    string(JSON value ERROR_VARIABLE error GET "${contract}" "${key}")
    if(error)
      message(FATAL_ERROR "${contract_file}: ${error}")
    endif()
    # Identifiers only, so the names can stand in script and C++ text as they are.
    if(key STREQUAL "scheme")
      set(pattern "^[a-z][a-z0-9+.-]*$")
    else()
      set(pattern "^[A-Za-z_$][A-Za-z0-9_$]*$")
    endif()
    if(NOT value MATCHES "${pattern}")
      message(FATAL_ERROR "${contract_file}: \"${key}\" is not a plain name: ${value}")
    endif()
    set(FRERIN_SHELL_${name} "${value}")
  endforeach()

  set(FRERIN_SHELL_CONTRACT_FILE "${contract_file}")
  file(READ "${template_dir}/shell-bridge.js.in" script_template)
  string(CONFIGURE "${script_template}" FRERIN_SHELL_PAGE_SCRIPT @ONLY)
  configure_file("${template_dir}/shell_contract.h.in" "${output_dir}/shell_contract.h" @ONLY)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               "${contract_file}" "${template_dir}/shell-bridge.js.in" "${template_dir}/shell_contract.h.in")
endfunction()
