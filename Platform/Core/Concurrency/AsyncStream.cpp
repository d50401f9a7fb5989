#include "Platform/Core/Concurrency/AsyncStream.h"

namespace corvaline {

StreamBufferingPolicy StreamBufferingPolicy::unbounded() { return {}; }

StreamBufferingPolicy StreamBufferingPolicy::bufferingOldest(int64_t limit) {
    return {Kind::bufferingOldest, limit < 0 ? 0 : limit};
}

StreamBufferingPolicy StreamBufferingPolicy::bufferingNewest(int64_t limit) {
    return {Kind::bufferingNewest, limit < 0 ? 0 : limit};
}

}  // namespace corvaline
