// AMF3 decoding of arbitrary bytes, with records through the test registry; whatever
// decodes is written again and must decode again.
#include "FuzzAmfCommon.h"
#include "FuzzTestRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzamf::roundTrip(fuzzamf::testRegistry(), data, size, &amf::Reader::readAmf3,
                              &amf::Writer::writeAmf3);
}
