#pragma once

// The running application's bundle: where its executable and its signature resources lie on
// disk. Input capture watches both files to notice that the application was replaced while it
// runs.
//
// The main bundle is the directory of the running executable. Its signature resources are the
// file `codeSignatureResourcesPath` below the bundle. When that file does not exist yet, the
// main bundle writes a small resource manifest there the first time it is asked; when the
// executable's directory cannot be written, the manifest goes into a private directory of this
// process instead, which then serves as the bundle directory. Either way both files exist, so
// input is never refused for want of a file this stand-in should have provided.

#include <optional>
#include <string>
#include <string_view>

namespace corvaline::eventservices {

class ApplicationBundle final {
public:
    // Relative to the bundle directory.
    static constexpr std::string_view codeSignatureResourcesPath =
        "Contents/_CodeSignature/CodeResources";

    ApplicationBundle(std::optional<std::string> executablePath, std::string bundlePath);

    // The running application's bundle, or the one a test installed.
    static ApplicationBundle main();
    // The bundle of an executable: its directory, with the signature resources written there
    // when missing, or a private directory when the executable's cannot take them.
    static ApplicationBundle forExecutable(const std::string& executablePath);
    // Replaces what `main()` answers until called again with nothing.
    static void setMainForTesting(std::optional<ApplicationBundle> bundle);

    // Absent when the bundle has no executable.
    const std::optional<std::string>& executablePath() const { return executablePath_; }
    // The bundle directory, without a trailing separator.
    const std::string& bundlePath() const { return bundlePath_; }

private:
    std::optional<std::string> executablePath_;
    std::string bundlePath_;
};

}  // namespace corvaline::eventservices
