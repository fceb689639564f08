# Whole-store conversion next to OpenSSL over the same bytes: the cipher
# tables are read straight from the generator's output.
find_package(OpenSSL REQUIRED)
add_dependencies(bench_${name} vesk_cipher_tables)
target_link_libraries(bench_${name} PRIVATE OpenSSL::Crypto)
target_compile_definitions(bench_${name} PRIVATE
  VESK_BLOW_TABLE="${VESK_BLOW_TABLE}" VESK_AESD_TABLE="${VESK_AESD_TABLE}"
  OPENSSL_SUPPRESS_DEPRECATED)
