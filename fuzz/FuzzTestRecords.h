// The tests' record registry for the AMF fuzz targets: records by name, with no typed fields.
#pragma once

#include "TestRegistry.h"

namespace fuzzamf {
inline testrec::TrackingRegistry &testRegistry()
{
    static testrec::TrackingRegistry *reg = [] {
        auto *r = new testrec::TrackingRegistry;
        testrec::defineStandard(*r);
        return r;
    }();
    return *reg;
}
} // namespace fuzzamf
