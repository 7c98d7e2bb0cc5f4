// "Network Configuration Menu": the MAC address of "eth0" and its IP
// address, netmask and default gateway, each applied to the running system
// at once (NetworkDevice, RouteTable) and then committed: all three values
// read back, the host name set to the address, and the three stored in the
// boot environment (ZorEnvironment: "ipaddr", "netmask", "gatewayip", the
// last empty when there is no gateway).
//
//   (an empty line, "MAC Address   [ <mac> ]" centred, an empty line)
//   1  IP Address: refused as "Invalid IP address" (syntax, a number above
//      255, 0.0.0.0 outside telnet, or any failure of the change or its
//      commit). On a telnet terminal ("/dev/ttyp...") the change is
//      confirmed first and then ends the program (exit status 0).
//   2  Netmask: "Invalid subnet mask" for any failure
//   3  Default Gateway: 0.0.0.0, "*" or "None" remove it; "Invalid default
//      gateway IP address" for any other failure
//   0  Exit: back to the parent menu
//
// Construction reads the interface and the routing table (their exceptions
// pass out). A failed removal after "*" or "None" passes out of the action.
// Owns its items and the route table; single-threaded.
#pragma once

#include "menu/TextMenu.h"
#include "menu/TextMenuSeparator.h"
#include "menu/network/InetAddress.h"
#include "menu/network/RouteTable.h"

class NetworkConfigurationMenu : public TextMenu {
 public:
  static constexpr int kClosingWaitMs = 500;

  // Items "1" to "3": one value with its label.
  class ValueItem : public TextMenuItem {
   public:
    ~ValueItem() override;

    const InetAddress& getValue() const { return value_; }
    // Reads the value from the system again and rebuilds the label.
    void update();

   protected:
    ValueItem(NetworkConfigurationMenu* menu, const classlib::String& labelPrefix,
              const classlib::String& command);
    virtual InetAddress readValue() = 0;
    // The label text of the value.
    virtual classlib::String valueText() const;

    NetworkConfigurationMenu* menu_;  // not owned

   private:
    classlib::String labelPrefix_;
    InetAddress value_;
  };

  class IpAddressItem : public ValueItem {
   public:
    explicit IpAddressItem(NetworkConfigurationMenu* menu);
    ~IpAddressItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   protected:
    InetAddress readValue() override;

   private:
    // False when the address was not taken; ends the program after a
    // confirmed change on a telnet terminal.
    bool change(const classlib::String& text);
  };

  class NetmaskItem : public ValueItem {
   public:
    explicit NetmaskItem(NetworkConfigurationMenu* menu);
    ~NetmaskItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   protected:
    InetAddress readValue() override;
  };

  class GatewayItem : public ValueItem {
   public:
    explicit GatewayItem(NetworkConfigurationMenu* menu);
    ~GatewayItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   protected:
    InetAddress readValue() override;
    classlib::String valueText() const override;
  };

  class ExitMenuItem : public TextMenuItem {
   public:
    explicit ExitMenuItem(NetworkConfigurationMenu* menu);
    ~ExitMenuItem() override;
    void actionPerformed(classlib::ActionEvent* event) override;

   private:
    NetworkConfigurationMenu* menu_;  // not owned
  };

  NetworkConfigurationMenu(TextMenu* parent, const classlib::String& title);
  ~NetworkConfigurationMenu() override;

  // Two line ends, the prompt, then one line (readLine()).
  classlib::String promptForInput(const classlib::String& prompt);
  // Seven tokens: four decimal numbers (any size: InetAddress checks
  // 0..255) and three dots.
  static bool isValidIpAddress(const classlib::String& text);
  // Standard input is a telnet terminal ("/dev/ttyp...").
  static bool isTelnetSession();
  // The warning and one YES/NO question; "y" or "yes" in any case is yes.
  bool confirm();

  void setIpAddress(const InetAddress& address);
  void setNetmask(const InetAddress& netmask);
  // Removes the default gateway for 0.0.0.0 or an unset address.
  void setDefaultGateway(const InetAddress& gateway);
  // The default gateway of eth0 from the routing table read again;
  // 0.0.0.0 when there is none.
  InetAddress readDefaultGateway();

 private:
  // Every value read back, the host name, the boot environment.
  void commitSettings();
  // printError(message), then pressAnyKey().
  void refuseInput(const classlib::String& message);

  RouteTable routeTable_;  // read before the items read their values
  TextMenuSeparator separatorAbove_;
  TextMenuItem macLine_;
  TextMenuSeparator separatorBelow_;
  IpAddressItem addressItem_;
  NetmaskItem netmaskItem_;
  GatewayItem gatewayItem_;
  ExitMenuItem exitItem_;
};
