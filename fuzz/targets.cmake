# The fuzz targets: fuzz/<name>_fuzzer.cpp builds fuzz_<name>, seeded from
# fuzz/corpus/<name>/, with the libFuzzer dictionary fuzz/<name>.dict when
# there is one. notetext and recoveryrecord need Qt.
set(QUILLET_FUZZ_TARGETS read displayname title windowstitle recoveryrecord notetext)
