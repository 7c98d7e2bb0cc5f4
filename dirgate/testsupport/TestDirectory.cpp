/*
 * Builds two small linked directories on loopback and the login requests that tests send against
 * them. Starting goes in a fixed order: schema file, a reserved port for the down server,
 * certificates, server B, then server A, whose data contains a referral to B's port. Everything
 * lives in one temporary folder, with a subfolder per server, and is removed once both servers
 * have stopped. A login's values are laid out in one fixed order, from which both the line form
 * and the command-line form are made.
 */
#include "dirgate/testsupport/TestDirectory.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// A picked port can be taken before slapd binds it, so each try picks anew.
constexpr int kStartTries = 5;

// member-of and primary-group attributes as plain attributes, and the
// group and computer classes the checks search for.
const char* const kTestSchema = R"(
attributetype ( 1.3.6.1.4.1.4203.666.11.1 NAME 'memberOf'
  EQUALITY distinguishedNameMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.12 )
attributetype ( 1.3.6.1.4.1.4203.666.11.2 NAME 'primaryGroupID'
  EQUALITY caseExactMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.4203.666.11.3 NAME 'primaryGroupToken'
  EQUALITY caseExactMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 SINGLE-VALUE )
attributetype ( 1.3.6.1.4.1.4203.666.11.4 NAME 'kvmRole'
  EQUALITY caseExactMatch SYNTAX 1.3.6.1.4.1.1466.115.121.1.15 )
objectclass ( 1.3.6.1.4.1.4203.666.11.10 NAME 'group' SUP top STRUCTURAL
  MUST cn MAY ( member $ memberOf $ primaryGroupToken $ kvmRole $ description ) )
objectclass ( 1.3.6.1.4.1.4203.666.11.11 NAME 'computer' SUP top STRUCTURAL
  MUST cn MAY ( memberOf $ primaryGroupID $ description ) )
objectclass ( 1.3.6.1.4.1.4203.666.11.12 NAME 'directoryUser' SUP top AUXILIARY
  MAY ( memberOf $ primaryGroupID $ kvmRole ) )
)";

// Loaded into both servers, so the same suffix and search account work on either. The blank line
// at the end separates the last entry from whatever is appended, as LDIF requires.
const char* const kCommonEntries = R"(dn: dc=test
objectClass: dcObject
objectClass: organization
o: test
dc: test

dn: cn=search,dc=test
objectClass: organizationalRole
objectClass: simpleSecurityObject
cn: search
userPassword: search-pw

dn: ou=people,dc=test
objectClass: organizationalUnit
ou: people

)";

// `extra` is either empty or whole attribute lines, each ending in a newline. The newline added
// after it makes the blank line that ends the entry.
std::string person(const std::string& uid, const std::string& password, const std::string& extra) {
  return "dn: uid=" + uid +
         ",ou=people,dc=test\nobjectClass: inetOrgPerson\nobjectClass: directoryUser\nuid: " + uid +
         "\ncn: " + uid + "\nsn: " + uid + "\nuserPassword: " + password + "\n" + extra + "\n";
}

// `body` must end with a newline, or the entry would lack its closing blank line and run into the
// next one.
std::string entry(const std::string& dn, const std::string& body) {
  return "dn: " + dn + "\n" + body + "\n";
}

std::string group(const std::string& dn, const std::string& cn, const std::string& extra) {
  return entry(dn, "objectClass: group\ncn: " + cn + "\n" + extra);
}

std::string computer(const std::string& cn, const std::string& extra) {
  return entry("cn=" + cn + ",ou=computers,dc=test",
               "objectClass: computer\ncn: " + cn + "\n" + extra);
}

const char* const kSw7 = "cn=SW7,ou=switches,dc=test";

// The users differ in how a group can be reached from them: by memberOf, only from the group's
// member list, through a cycle, or by primary group number. `portB` must be the port B really
// listens on, as it is written into the referral.
std::string serverAData(int portB) {
  const std::string sw7 = kSw7;
  std::string d = kCommonEntries;
  // alice has a role of her own and is also in Ops under SW7, which carries a different role, so a
  // test can tell which of the two was returned.
  d += person("alice", "alice-pw", "kvmRole: alice-role\nmemberOf: cn=Ops," + sw7 + "\n");
  d += person("carol", "carol-pw", "memberOf: cn=Sales,ou=groups,dc=test\n");
  // dave has no memberOf. His link shows only from the group side: Juniors lists him as a member,
  // and Eng under SW7 lists Juniors.
  d += person("dave", "dave-pw", "");
  // erin leads into CycleA and CycleB, which are members of each other and reach no group under
  // SW7, so following her groups comes back to where it began.
  d += person("erin", "erin-pw", "memberOf: cn=CycleA,ou=groups,dc=test\n");
  // frank is tied to a group by number alone: his primaryGroupID 777 equals the primaryGroupToken
  // of Prim, and neither entry names the other.
  d += person("frank", "frank-pw", "primaryGroupID: 777\n");
  // The same uid exists on B with another password and description, which shows which server an
  // entry came from.
  d += person("dup", "dup-a", "description: server A\n");
  // A role value of 1500 characters, far longer than the other roles.
  d += person("longrole", "long-pw", "kvmRole: " + std::string(1500, 'r') + "\n");
  d += entry("ou=groups,dc=test", "objectClass: organizationalUnit\nou: groups\n");
  d += group("cn=Sales,ou=groups,dc=test", "Sales", "member: uid=carol,ou=people,dc=test\n");
  d += group("cn=Juniors,ou=groups,dc=test", "Juniors", "member: uid=dave,ou=people,dc=test\n");
  d += group("cn=CycleA,ou=groups,dc=test", "CycleA",
             "member: cn=CycleB,ou=groups,dc=test\nmemberOf: cn=CycleB,ou=groups,dc=test\n");
  d += group("cn=CycleB,ou=groups,dc=test", "CycleB",
             "member: cn=CycleA,ou=groups,dc=test\nmemberOf: cn=CycleA,ou=groups,dc=test\n");
  d += entry("ou=switches,dc=test", "objectClass: organizationalUnit\nou: switches\n");
  d += entry(sw7, "objectClass: device\ncn: SW7\n");
  d += group("cn=Ops," + sw7, "Ops", "kvmRole: operators\n");
  d += group("cn=Eng," + sw7, "Eng", "kvmRole: engineers\nmember: cn=Juniors,ou=groups,dc=test\n");
  d += group("cn=Prim," + sw7, "Prim", "kvmRole: primaries\nprimaryGroupToken: 777\n");
  // A group under SW7 without a role or members; PC3 points to it.
  d += group("cn=Other," + sw7, "Other", "");
  // A second switch with no groups below it, in contrast to SW7.
  d += entry("cn=SW8,ou=switches,dc=test", "objectClass: device\ncn: SW8\n");
  d += entry("ou=computers,dc=test", "objectClass: organizationalUnit\nou: computers\n");
  // The computers repeat the users' routes: PC1 to PC3 by memberOf into SW7's groups, PC4 by
  // primary group number 777, and PC5 into Sales, which lies outside SW7.
  d += computer("PC1", "memberOf: cn=Ops," + sw7 + "\n");
  d += computer("PC2", "memberOf: cn=Eng," + sw7 + "\n");
  d += computer("PC3", "memberOf: cn=Other," + sw7 + "\n");
  d += computer("PC4", "primaryGroupID: 777\n");
  d += computer("PC5", "memberOf: cn=Sales,ou=groups,dc=test\n");
  // The referral class makes slapd answer with the ref URL instead of the entry. extensibleObject
  // is there to allow the ou attribute that the entry's name needs.
  d += entry(
      "ou=remote,dc=test",
      "objectClass: referral\nobjectClass: extensibleObject\nou: remote\nref: ldap://127.0.0.1:" +
          std::to_string(portB) + "/ou=remote,dc=test\n");
  return d;
}

// B holds ou=remote as a real unit, the target of A's referral, and bob exists only here. dup is
// the one person entry whose uid is on both servers.
std::string serverBData() {
  std::string d = kCommonEntries;
  d += person("dup", "dup-b", "description: server B\n");
  d += entry("ou=remote,dc=test", "objectClass: organizationalUnit\nou: remote\n");
  d += entry("uid=bob,ou=remote,dc=test",
             "objectClass: inetOrgPerson\nobjectClass: directoryUser\nuid: bob\ncn: bob\nsn: bob\n"
             "userPassword: bob-pw\nkvmRole: bob-role\n");
  return d;
}

// `folder` must be a direct subfolder of the one holding test.schema, because the path goes
// through "..". The TLS lines are global settings and so must stand before the database line. The
// database directory named at the end is made by SlapdServer::load.
std::string slapdConfig(const std::string& folder, const std::string& tlsLines) {
  return "include /etc/ldap/schema/core.schema\n"
         "include /etc/ldap/schema/cosine.schema\n"
         "include /etc/ldap/schema/inetorgperson.schema\n"
         "include " +
         folder +
         "/../test.schema\n"
         "pidfile " +
         folder +
         "/slapd.pid\n"
         "argsfile " +
         folder +
         "/slapd.args\n"
         "modulepath /usr/lib/ldap\n"
         "moduleload back_mdb\n" +
         tlsLines +
         "database mdb\n"
         "maxsize 10485760\n"
         "suffix \"dc=test\"\n"
         "rootdn \"cn=admin,dc=test\"\n"
         "directory " +
         folder + "/db\n";
}

// Writes the configuration but starts nothing. It has to exist before load, since slapadd reads it
// too.
std::unique_ptr<SlapdServer> makeServer(const std::string& folder, const std::string& tlsLines) {
  std::filesystem::create_directories(folder);
  auto server = std::make_unique<SlapdServer>(folder);
  std::ofstream(server->configPath()) << slapdConfig(folder, tlsLines);
  return server;
}

std::string loopbackUrl(const char* scheme, int port) {
  return std::string(scheme) + "://127.0.0.1:" + std::to_string(port);
}

}  // namespace

TestDirectory::TestDirectory() {
  // mkdtemp rewrites the X's in place, so this must be a writable array. If it fails, folder_
  // stays empty and start reports the error.
  char folder[] = "/tmp/dirgate-ldap-XXXXXX";
  if (::mkdtemp(folder)) folder_ = folder;
}

TestDirectory::~TestDirectory() {
  // Resetting stops each slapd, which must happen before the folder with its open database is
  // deleted.
  a_.reset();
  b_.reset();
  if (downFd_ >= 0) ::close(downFd_);
  // With an error code remove_all reports failures there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

// These URLs have meaning only after a successful start, since the ports are picked during it and
// may change from one try to the next.
std::string TestDirectory::urlA() const { return loopbackUrl("ldap", portA_); }
std::string TestDirectory::urlB() const { return loopbackUrl("ldap", portB_); }
std::string TestDirectory::ldapsUrlA() const { return loopbackUrl("ldaps", ldapsPortA_); }
std::string TestDirectory::downUrl() const { return loopbackUrl("ldap", downPort_); }

// Makes two unrelated self-signed CAs and a server certificate signed by the first, so the second
// serves as a valid CA that does not vouch for the server. The && chain stops at the first failure
// and keeps the order: signing needs the CA and the request made before it.
bool TestDirectory::makeCertificates() {
  const std::string log = folder_ + "/openssl.log";
  auto ssl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/openssl");
    return runTestProgram(args, log) == 0;
  };
  const std::string f = folder_ + "/";
  std::ofstream(f + "server.ext") << "subjectAltName=IP:127.0.0.1\n";
  // -nodes leaves the keys without a passphrase, which slapd could not be asked for when run
  // unattended.
  const std::vector<std::string> ecKey = {"-newkey", "ec", "-pkeyopt",
                                          "ec_paramgen_curve:prime256v1", "-nodes"};
  auto req = [&](std::vector<std::string> head, const std::string& subject) {
    head.insert(head.end(), ecKey.begin(), ecKey.end());
    head.insert(head.end(), {"-subj", subject});
    return ssl(head);
  };
  return req({"req", "-x509", "-days", "2", "-keyout", f + "ca.key", "-out", f + "ca.pem"},
             "/CN=Dirgate Test CA") &&
         req({"req", "-x509", "-days", "2", "-keyout", f + "wrongca.key", "-out",
              f + "wrongca.pem"},
             "/CN=Dirgate Wrong CA") &&
         req({"req", "-keyout", f + "server.key", "-out", f + "server.csr"}, "/CN=127.0.0.1") &&
         ssl({"x509", "-req", "-days", "2", "-in", f + "server.csr", "-CA", f + "ca.pem", "-CAkey",
              f + "ca.key", "-CAcreateserial", "-extfile", f + "server.ext", "-out",
              f + "server.pem"});
}

// The data is loaded once and only the start is repeated. portB_ keeps the port of the try that
// worked, and A's referral is built from it.
bool TestDirectory::startServerB() {
  b_ = makeServer(folder_ + "/b", "");
  if (!b_->load(serverBData())) return false;
  for (int i = 0; i < kStartTries; ++i) {
    portB_ = pickFreePort();
    if (b_->start({loopbackUrl("ldap", portB_)}, portB_)) return true;
  }
  return false;
}

bool TestDirectory::startServerA() {
  const std::string f = folder_ + "/";
  a_ = makeServer(folder_ + "/a", "TLSCACertificateFile " + f + "ca.pem\nTLSCertificateFile " + f +
                                      "server.pem\nTLSCertificateKeyFile " + f + "server.key\n");
  // Needs the final portB_, so B must already be running.
  if (!a_->load(serverAData(portB_))) return false;
  for (int i = 0; i < kStartTries; ++i) {
    portA_ = pickFreePort();
    // Both ports are picked again on every try, because losing either one spoils the start.
    // Readiness is judged by the ldaps port.
    ldapsPortA_ = pickFreePort();
    if (a_->start({loopbackUrl("ldap", portA_), loopbackUrl("ldaps", ldapsPortA_)}, ldapsPortA_))
      return true;
  }
  return false;
}

bool TestDirectory::start() {
  // The comma expression stores the message and then yields false, so each failure is one return.
  if (folder_.empty()) return (error_ = "mkdtemp failed", false);
  std::ofstream(folder_ + "/test.schema") << kTestSchema;
  // downFd_ stays open until the destructor. That keeps the port refusing connections and also
  // prevents it from being picked for one of the servers below.
  downPort_ = bindRefusingPort(downFd_);
  if (downPort_ < 0) return (error_ = "no port for the down server", false);
  if (!makeCertificates())
    return (error_ = "openssl failed, see " + folder_ + "/openssl.log", false);
  if (!startServerB()) return (error_ = "slapd B did not start, see " + folder_ + "/b", false);
  if (!startServerA()) return (error_ = "slapd A did not start, see " + folder_ + "/a", false);
  return true;
}

TestLogin::TestLogin(std::string mode, std::string user, std::string pass, std::string appid,
                     std::string targetid, std::string uri, std::string attrmask,
                     std::string roattr)
    : mode(std::move(mode)),
      user(std::move(user)),
      pass(std::move(pass)),
      appid(std::move(appid)),
      targetid(std::move(targetid)),
      uri(std::move(uri)),
      attrmask(std::move(attrmask)),
      roattr(std::move(roattr)) {}

// The order is the contract: lines sends the values by position, and clientArgs pairs them by
// index with its option names. An empty uri stands for server A's plain URL.
std::vector<std::string> TestLogin::fields(const TestDirectory& directory) const {
  return {mode,
          user,
          pass,
          appid,
          targetid,
          uri.empty() ? directory.urlA() : uri,
          TestDirectory::kSearchDn,
          TestDirectory::kSearchPass,
          TestDirectory::kBase,
          TestDirectory::kUidMask,
          attrmask,
          TestDirectory::kApplianceMask,
          TestDirectory::kTargetMask,
          roattr};
}

// An empty value still gives an empty line, so the later values keep their positions.
std::string TestLogin::lines(const TestDirectory& directory) const {
  std::string text;
  for (const std::string& f : fields(directory)) text += f + "\n";
  return text;
}

std::vector<std::string> TestLogin::clientArgs(const TestDirectory& directory) const {
  // Must match the order of fields one for one; a value added there needs its option at the same
  // index here.
  static const char* const kOptions[] = {
      "--mode=",     "--user=",     "--pass=",       "--appid=", "--targetid=",
      "--uri=",      "--searchdn=", "--searchpass=", "--base=",  "--uidmask=",
      "--attrmask=", "--appmask=",  "--targetmask=", "--roattr="};
  const std::vector<std::string> values = fields(directory);
  std::vector<std::string> args;
  // An empty mode starts the loop at index 1 and drops --mode= altogether. Other empty values are
  // still passed, so an empty appid becomes "--appid=".
  for (size_t i = mode.empty() ? 1 : 0; i < values.size(); ++i)
    args.push_back(kOptions[i] + values[i]);
  return args;
}
