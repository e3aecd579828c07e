// The stand-in host's own result values and text sizes. The interface
// promises only that 0 is the host's success and that a key-in holds 255
// characters; which non-zero value a failure gives, and how large the parts
// of a file name may be, are this stand-in's choices. No plug-in may decide
// on them, so they are declared here and not in platform/.
#pragma once

namespace sim {

constexpr int kHostFailed = 1;       // a generic failure
constexpr int kHostNotFound = 2;     // no such task, variable or file
constexpr int kHostTooLong = 3;      // a text did not fit its buffer
constexpr int kHostBadFile = 4;      // a file exists but its content is not usable
constexpr int kHostDefaultChar = 5;  // a conversion met a character the other side lacks

// The buffers qelFile_parseName and qelFile_buildName write, in bytes with
// the terminator.
constexpr int kDevicePartSize = 256;
constexpr int kDirectoryPartSize = 256;
constexpr int kNamePartSize = 256;
constexpr int kExtensionPartSize = 8;  // 7 characters and the terminator
constexpr int kFileNameSize = 256;

}  // namespace sim
