/*
 * Registers the recording component so that scene files can name it.
 */
#include "tests/support/ui/ui_fixture.hpp"

namespace bb::test {
BB_REGISTER_COMPONENT(Recorder);
}
