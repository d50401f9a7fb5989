# llama.cpp, which runs GGUF models: its headers and prebuilt CPU libraries, installed once per
# machine by scripts/bootstrap (from the pinned npm packages). The libraries are not built here,
# so they carry none of this build's instrumentation; our side of every call does.
set(CORVALINE_LLAMA_CPP_ROOT "/opt/corvaline/llama-cpp-3.21.1" CACHE PATH
  "Where scripts/bootstrap installed llama.cpp's headers (include/) and libraries (lib/)")

if(NOT EXISTS "${CORVALINE_LLAMA_CPP_ROOT}/include/llama.h" OR NOT EXISTS "${CORVALINE_LLAMA_CPP_ROOT}/lib/libllama.so")
  message(FATAL_ERROR "llama.cpp is not installed under ${CORVALINE_LLAMA_CPP_ROOT}: run scripts/bootstrap")
endif()

# One imported target per library: llama (the model runtime), ggml (its backend registry, which
# loads the CPU backend that suits the processor from the same directory) and ggml-base (tensors
# and the GGUF reader and writer).
foreach(library llama ggml ggml-base)
  add_library(LlamaCpp::${library} SHARED IMPORTED)
  set_target_properties(LlamaCpp::${library} PROPERTIES
    IMPORTED_LOCATION "${CORVALINE_LLAMA_CPP_ROOT}/lib/lib${library}.so"
    INTERFACE_INCLUDE_DIRECTORIES "${CORVALINE_LLAMA_CPP_ROOT}/include")
endforeach()
