// The cached package of a product: the package without its embedded cabinets, kept in the
// installer's folder for later repairs and the removal. It is written on a thread of its own
// while the files are installed.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace wyx::msi::detail {

class Session;

// The cause of a call that fails because the package it read did not get its changes into its
// file: the product would keep a package other than the one installed.
std::string PackageNotWritten(const std::string& why);

class CachedPackage {
 public:
  CachedPackage() = default;
  ~CachedPackage() { Join(); }
  CachedPackage(const CachedPackage&) = delete;
  CachedPackage& operator=(const CachedPackage&) = delete;

  // Starts writing the session's package into its work folder (once a call). The thread only
  // reads the package and writes that file.
  void Start(Session& s);
  // Joins the thread and answers the staged package; when it could not be written without its
  // cabinets, the package is copied whole. A failure of the thread's own fails the call here.
  std::filesystem::path Finish(Session& s, const std::string& localPackage);
  // No thread of a call outlives it: joined on every way out.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
  std::filesystem::path staged_;
  std::vector<std::string> secrets_;       // the package's secret properties, left out of the copy
  std::vector<std::string> secretValues_;  // and their values, which no byte of the copy keeps
  bool started_ = false;
  bool made_ = false;             // written by the thread, read after the join
  std::exception_ptr failure_;    // the same
};

// Places the cached package in the product's cache folder (journalled).
void PlaceCachedPackage(Session& s, const std::string& localPackage);
// The removal's last step: the product's cache folder goes with everything in it.
void RemoveCacheFolder(Session& s);

}  // namespace wyx::msi::detail
