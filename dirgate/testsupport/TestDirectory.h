// Two private directory servers for tests, A and B, in a temporary folder:
// A holds the people, groups, switches and computers, a referral entry and
// so a search reference into B, and an ldaps listener with a certificate of
// a test CA made at start; B holds a user reached only through A, and a
// user name present on both. A port where nothing listens stands for a
// server that is down.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dirgate/testsupport/SlapdServer.h"

class TestDirectory {
 public:
  static constexpr const char* kBase = "dc=test";
  static constexpr const char* kRemoteBase = "ou=remote,dc=test";
  static constexpr const char* kSearchDn = "cn=search,dc=test";
  static constexpr const char* kSearchPass = "search-pw";
  static constexpr const char* kUidMask = "uid=%1";
  static constexpr const char* kApplianceMask = "objectClass=device#cn=%1";
  static constexpr const char* kTargetMask = "objectClass=computer#cn=%1";
  static constexpr const char* kRoleAttribute = "kvmRole";

  TestDirectory();
  ~TestDirectory();
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  // Makes the CA and certificates, loads and starts both servers. False
  // (with the reason in error()) when slapd could not be brought up.
  bool start();
  const std::string& error() const { return error_; }

  const std::string& folder() const { return folder_; }
  std::string urlA() const;       // ldap://127.0.0.1:<port of A>
  std::string urlB() const;       // ldap://127.0.0.1:<port of B>
  std::string ldapsUrlA() const;  // ldaps://127.0.0.1:<ldaps port of A>
  std::string downUrl() const;    // ldap://127.0.0.1:<port nobody listens on>
  std::string caFile() const { return folder_ + "/ca.pem"; }
  std::string wrongCaFile() const { return folder_ + "/wrongca.pem"; }

 private:
  bool makeCertificates();
  bool startServerB();
  bool startServerA();

  std::string folder_;
  std::string error_;
  std::unique_ptr<SlapdServer> a_;
  std::unique_ptr<SlapdServer> b_;
  int portA_ = -1;
  int ldapsPortA_ = -1;
  int portB_ = -1;
  int downFd_ = -1;  // bound, never listening: connections are refused
  int downPort_ = -1;
};

// One login request against a TestDirectory: the fields a test varies; the
// search account, base and masks are the directory's.
struct TestLogin {
  TestLogin(std::string mode, std::string user, std::string pass, std::string appid = "SW7",
            std::string targetid = "", std::string uri = "", std::string attrmask = "",
            std::string roattr = TestDirectory::kRoleAttribute);

  // The 14 request fields in order; server A when `uri` is empty.
  std::vector<std::string> fields(const TestDirectory& directory) const;
  // The same as request lines.
  std::string lines(const TestDirectory& directory) const;
  // The same as dirgatec's options ("--mode=..." to "--roattr=..."); no
  // --mode when the mode is empty.
  std::vector<std::string> clientArgs(const TestDirectory& directory) const;

  std::string mode, user, pass, appid, targetid, uri, attrmask, roattr;
};
