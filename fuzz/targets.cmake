# The fuzz targets: fuzz/<name>_fuzzer.cpp builds fuzz_<name>, seeded from
# fuzz/corpus/<name>/. notetext needs Qt.
set(QUILLET_FUZZ_TARGETS read displayname title notetext)
