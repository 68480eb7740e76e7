// The program's settings: the hosts of its web links. Paths are fixed by the links
// themselves; the hosts stay under the reserved .example domain until real ones exist.
#pragma once

#include <string>

namespace BrimvaleSettings {

inline const std::string CommunityHost = "velmora.example";
inline const std::string MakerHost = "brimvale.example";
inline const std::string SampleLibraryHost = "sample-library.example";

inline std::string Address(const std::string& host, const std::string& path) { return "https://" + host + path; }

inline std::string CommunitySite() { return Address(CommunityHost, "/"); }
inline std::string VersionPage() { return Address(MakerHost, "/products/brimvale/version.html"); }
inline std::string DocumentationPage() { return Address(MakerHost, "/products/brimvale/documentation/"); }
inline std::string SampleLibrary() { return Address(SampleLibraryHost, "/"); }
inline std::string ProductPage() { return Address(MakerHost, "/products/brimvale.htm"); }
inline std::string SampleArchive() { return Address(MakerHost, "/~archive/"); }

}  // namespace BrimvaleSettings
