/*
 * Translates between the login service and a settings block: current() fills a new block from the
 * service's getters, while save() and reset() leave the work to the service and return its result.
 */
#include "matrixapp/app/AuthenticationSettings.h"

#include "matrixapp/login/Authentication.h"

LdapChunk AuthenticationSettings::current() const {
  const Authentication& service = Authentication::instance();
  LdapChunk settings;
  settings.setLoginMode(static_cast<uint8_t>(service.getLoginMode()));
  settings.setServer(LdapChunk::PRIMARY, service.getPrimary());
  settings.setServer(LdapChunk::SECONDARY, service.getSecondary());
  // The block counts DNS servers from 0 and the service from 1, so slot 0 is filled from server 1.
  for (size_t i = 0; i < LdapChunk::kDnsServers; ++i)
    settings.setDnsServer(i, service.getDnsServer(static_cast<int>(i) + 1).getIpAddress());
  settings.setSearch(service.getSearchParams());
  return settings;
}

bool AuthenticationSettings::save(const LdapChunk& settings) {
  Authentication& service = Authentication::instance();
  service.readLocalParams(settings);
  return service.saveParams();
}

bool AuthenticationSettings::reset() { return Authentication::instance().resetParams(); }
