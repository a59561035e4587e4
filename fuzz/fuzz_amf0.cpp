// AMF0 decoding of arbitrary bytes (with 0x11 switches into AMF3), with records through the
// test registry; whatever decodes is written again and must decode again.
#include "FuzzAmfCommon.h"
#include "FuzzTestRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzamf::roundTrip(fuzzamf::testRegistry(), data, size, &amf::Reader::readAmf0,
                              &amf::Writer::writeAmf0);
}
