/*
 * Runs the console screen that shows and changes the IP address, netmask and default gateway of
 * one interface. An item's action prompts for a line, checks its form and hands the address to a
 * setter of the menu; the setter changes the running system first and then commits. The commit
 * reads the three values back through the items, so labels and stored settings follow what the
 * system reports, not what was typed. Exceptions from a typed address turn into the item's error
 * message, but a change made before the failure is not undone.
 */
#include "menu/network/NetworkConfigurationMenu.h"

#include "lib/lang/Exception.h"
#include "lib/lang/Integer.h"
#include "lib/lang/Sys.h"
#include "lib/lang/Thread.h"
#include "lib/util/StringTokenizer.h"
#include "menu/MenuTexts.h"
#include "menu/TextBytes.h"
#include "menu/network/NetworkDevice.h"
#include "menu/network/ZorEnvironment.h"
#include "platform/Env.h"

using classlib::ActionEvent;
using classlib::String;

// Named, not anonymous: unity builds put several files in one unit.
namespace network_configuration_menu {

const String kDevice("eth0");
const String kDot(".");
const String kRemoveWord("*");
const String kNoneWord("None");
const String kAddressName("ipaddr");
// placeholder
const String kNetmaskName("netmask");
const String kGatewayName("gatewayip");
const char kTelnetTerminals[] = "/dev/ttyp";
// Four numbers and the three dots between them, as the dots are returned as tokens too.
constexpr int kAddressTokens = 7;

bool isSet(const InetAddress& address) { return address.isValid() && address.toValue() != 0; }

}  // namespace network_configuration_menu

namespace ncm = network_configuration_menu;

// --- ValueItem -------------------------------------------------------------

NetworkConfigurationMenu::ValueItem::ValueItem(NetworkConfigurationMenu* menu,
                                               const String& labelPrefix, const String& command)
    : TextMenuItem(String(), command), menu_(menu), labelPrefix_(labelPrefix) {}

NetworkConfigurationMenu::ValueItem::~ValueItem() = default;

// The value is stored before the label is built because valueText() reads it. If readValue()
// throws, the former value and label both stay. It calls virtual methods of the concrete item, so
// it must not run from this base class's constructor; the menu calls it once the items are
// complete.
void NetworkConfigurationMenu::ValueItem::update() {
  value_ = readValue();
  setLabel(labelPrefix_ + valueText());
}

String NetworkConfigurationMenu::ValueItem::valueText() const {
  return value_.getHostAddress() + MenuTexts::labelEnd;
}

// --- IpAddressItem ---------------------------------------------------------

NetworkConfigurationMenu::IpAddressItem::IpAddressItem(NetworkConfigurationMenu* menu)
    : ValueItem(menu, MenuTexts::ipAddressLabel, MenuTexts::ipAddressCommand) {}

NetworkConfigurationMenu::IpAddressItem::~IpAddressItem() = default;

void NetworkConfigurationMenu::IpAddressItem::actionPerformed(ActionEvent*) {
  const String text = menu_->promptForInput(MenuTexts::ipAddressPrompt);
  bool taken;
  try {
    // True means that no error is due, which includes a change the user declined.
    taken = change(text);
  } catch (classlib::Exception* e) {
    // Exceptions of this library are thrown as pointers, so the handler that ends one has to
    // delete it.
    delete e;  // reported as the item's error
    taken = false;
  }
  if (!taken) menu_->refuseInput(MenuTexts::invalidIpAddress);
  menu_->select();
}

bool NetworkConfigurationMenu::IpAddressItem::change(const String& text) {
  if (!isValidIpAddress(text)) return false;
  const InetAddress address(text);
  if (!isTelnetSession()) {
    if (address.toValue() == 0) return false;
    menu_->setIpAddress(address);
    return true;
  }
  // Asked before anything is changed, because the new address cuts the connection the question is
  // shown on. A "no" returns true, so its own message appears and not the error screen.
  if (!menu_->confirm()) {
    menu_->printNewLine();
    menu_->printLine(MenuTexts::ipAddressNotChanged);
    return true;
  }
  // If this throws, the closing message and the exit below are skipped: the session goes on and
  // the item reports an error.
  menu_->setIpAddress(address);
  menu_->printNewLine();
  menu_->printLine(MenuTexts::closingTelnetSession);
  menu_->printNewLine();
  classlib::Thread::sleep(kClosingWaitMs);
  // The session ends like any other: terminal restored, pid file removed.
  classlib::Sys::exit();
}

InetAddress NetworkConfigurationMenu::IpAddressItem::readValue() {
  return NetworkDevice::getAddress(ncm::kDevice);
}

// --- NetmaskItem -----------------------------------------------------------

NetworkConfigurationMenu::NetmaskItem::NetmaskItem(NetworkConfigurationMenu* menu)
    : ValueItem(menu, MenuTexts::netmaskLabel, MenuTexts::netmaskCommand) {}

NetworkConfigurationMenu::NetmaskItem::~NetmaskItem() = default;

void NetworkConfigurationMenu::NetmaskItem::actionPerformed(ActionEvent*) {
  const String text = menu_->promptForInput(MenuTexts::netmaskPrompt);
  bool taken = false;
  try {
    // The menu checks the dotted form alone; whether the bits make a usable netmask is not looked
    // at here, and an exception from setNetmask() ends in the same message as bad syntax.
    if (isValidIpAddress(text)) {
      menu_->setNetmask(InetAddress(text));
      // Set last, so a throw from the constructor, the change or its commit leaves it false.
      taken = true;
    }
  } catch (classlib::Exception* e) {
    delete e;  // reported as the item's error
  }
  if (!taken) menu_->refuseInput(MenuTexts::invalidNetmask);
  menu_->select();
}

InetAddress NetworkConfigurationMenu::NetmaskItem::readValue() {
  return NetworkDevice::getNetmask(ncm::kDevice);
}

// --- GatewayItem -----------------------------------------------------------

NetworkConfigurationMenu::GatewayItem::GatewayItem(NetworkConfigurationMenu* menu)
    : ValueItem(menu, MenuTexts::gatewayLabel, MenuTexts::gatewayCommand) {}

NetworkConfigurationMenu::GatewayItem::~GatewayItem() = default;

void NetworkConfigurationMenu::GatewayItem::actionPerformed(ActionEvent*) {
  menu_->printNewLine();
  menu_->print(MenuTexts::gatewayHint);
  const String text = menu_->promptForInput(MenuTexts::gatewayPrompt);
  bool taken = false;
  try {
    if (isValidIpAddress(text)) {
      menu_->setDefaultGateway(InetAddress(text));
      taken = true;
    }
  } catch (classlib::Exception* e) {
    delete e;  // the removal words are tried next
  }
  // The words are a single token without dots, so they fail the form check and arrive here without
  // an exception. The comparison is exact: "None" removes the gateway, "none" is refused.
  if (!taken && (text.equals(&ncm::kRemoveWord) || text.equals(&ncm::kNoneWord))) {
    menu_->setDefaultGateway(InetAddress());  // a failure here leaves the action
    taken = true;
  }
  if (!taken) menu_->refuseInput(MenuTexts::invalidGateway);
  menu_->select();
}

InetAddress NetworkConfigurationMenu::GatewayItem::readValue() {
  return menu_->readDefaultGateway();
}

String NetworkConfigurationMenu::GatewayItem::valueText() const {
  return ncm::isSet(getValue()) ? ValueItem::valueText() : MenuTexts::noGateway;
}

// --- ExitMenuItem ----------------------------------------------------------

NetworkConfigurationMenu::ExitMenuItem::ExitMenuItem(NetworkConfigurationMenu* menu)
    : TextMenuItem(MenuTexts::exitLabel, MenuTexts::exitCommand), menu_(menu) {}

NetworkConfigurationMenu::ExitMenuItem::~ExitMenuItem() = default;

void NetworkConfigurationMenu::ExitMenuItem::actionPerformed(ActionEvent*) {
  menu_->returnToParentMenu();
}

// --- NetworkConfigurationMenu ----------------------------------------------

NetworkConfigurationMenu::NetworkConfigurationMenu(TextMenu* parent, const String& title)
    : TextMenu(parent, title, MenuTexts::networkSubtitle),
      macLine_(String(), TextMenuItem::kCentred),
      addressItem_(this),
      netmaskItem_(this),
      gatewayItem_(this),
      exitItem_(this) {
  // Filled with blanks, the separators show as empty lines around the MAC address.
  separatorAbove_.setFillCharacter(' ');
  separatorBelow_.setFillCharacter(' ');
  add(&separatorAbove_);
  // Read once, at construction; a commit refreshes the three value items but not this line.
  macLine_.setLabel(MenuTexts::macAddressLabel +
                    NetworkDevice::getHardwareAddress(ncm::kDevice).toString() +
                    MenuTexts::labelEnd);
  add(&macLine_);
  add(&separatorBelow_);
  // The casts give the list one element type, as the three items are of different classes. The
  // order is the order on the screen.
  for (ValueItem* item :
       {static_cast<ValueItem*>(&addressItem_), static_cast<ValueItem*>(&netmaskItem_),
        static_cast<ValueItem*>(&gatewayItem_)}) {
    // Until this call an item's label is empty, so it comes before the item is added.
    item->update();
    add(item);
  }
  add(&exitItem_);
}

NetworkConfigurationMenu::~NetworkConfigurationMenu() = default;

String NetworkConfigurationMenu::promptForInput(const String& prompt) {
  printNewLine();
  printNewLine();
  print(prompt);
  return readLine();
}

bool NetworkConfigurationMenu::isValidIpAddress(const String& text) {
  classlib::StringTokenizer tokens(text, ncm::kDot, true);
  if (tokens.countTokens() != ncm::kAddressTokens) return false;
  try {
    for (int i = 0; i < ncm::kAddressTokens; ++i) {
      const String token = tokens.nextToken();
      // The count alone is not enough: "1..2.3." also has seven tokens, but its third one is a dot
      // where a number is due, and parseInt() throws on it.
      if (i % 2 == 1) {
        if (!token.equals(&ncm::kDot)) return false;
      } else {
        // The number itself is dropped; what counts is that it parses. "300" therefore passes, and
        // the range is left to InetAddress.
        classlib::Integer::parseInt(token, 10);
      }
    }
  } catch (classlib::Exception* e) {
    delete e;  // not a number
    return false;
  }
  return true;
}

bool NetworkConfigurationMenu::isTelnetSession() {
  // rfind() with position 0 can match only at the start, which makes it a prefix test:
  // "/dev/ttyp0" matches, "/dev/ttyS0" does not.
  return platform::env().terminalName(0).rfind(ncm::kTelnetTerminals, 0) == 0;
}

bool NetworkConfigurationMenu::confirm() {
  printNewLine();
  printLine(MenuTexts::telnetWarning);
  printNewLine();
  print(MenuTexts::continuePrompt);
  const String answer = readLine();
  // Any other answer, an empty line included, means no.
  return answer.equalsIgnoreCase(MenuTexts::y) || answer.equalsIgnoreCase(MenuTexts::yes);
}

void NetworkConfigurationMenu::setIpAddress(const InetAddress& address) {
  // The system comes first: if it refuses, the exception skips the commit and nothing is stored.
  // If the commit fails, the new address is already in force.
  NetworkDevice::setAddress(ncm::kDevice, address);
  commitSettings();
}

void NetworkConfigurationMenu::setNetmask(const InetAddress& netmask) {
  NetworkDevice::setNetmask(ncm::kDevice, netmask);
  commitSettings();
}

void NetworkConfigurationMenu::setDefaultGateway(const InetAddress& gateway) {
  if (ncm::isSet(gateway)) {
    routeTable_.setDefaultGateway(ncm::kDevice, gateway);
  } else {
    routeTable_.removeDefaultGateway(ncm::kDevice);
  }
  commitSettings();
}

InetAddress NetworkConfigurationMenu::readDefaultGateway() {
  // The table holds what it read last, so without this the value from before a change would be
  // returned.
  routeTable_.refresh();
  const InetAddress gateway = routeTable_.getDefaultGateway(ncm::kDevice);
  return ncm::isSet(gateway) ? gateway : InetAddress(0u);
}

void NetworkConfigurationMenu::commitSettings() {
  // The three reads come before anything is stored, so a read that throws leaves the host name and
  // the boot environment as they were, and the labels already show the new state if storing fails
  // later.
  addressItem_.update();
  netmaskItem_.update();
  gatewayItem_.update();
  // The result is not looked at: the address is in force either way.
  static_cast<void>(platform::env().setHostName(
      textBytes(NetworkDevice::getAddress(ncm::kDevice).getHostAddress())));
  // Stored one after the other: an exception from one put() leaves the earlier ones stored and
  // skips the rest.
  ZorEnvironment::put(ncm::kAddressName, addressItem_.getValue().getHostAddress());
  ZorEnvironment::put(ncm::kNetmaskName, netmaskItem_.getValue().getHostAddress());
  const InetAddress& gateway = gatewayItem_.getValue();
  ZorEnvironment::put(ncm::kGatewayName, ncm::isSet(gateway) ? gateway.getHostAddress() : String());
}

void NetworkConfigurationMenu::refuseInput(const String& message) {
  printNewLine();
  printError(message);
  pressAnyKey();
}
