// The packet-driver interface: a frame device, as a DOS packet driver gives one to the stack.
// A driver of the Ethernet class carries Ethernet frames; one of the serial-line class carries
// bare IP packets (no link header, no ARP). The user picks the driver with MIVO_PKTDRV before
// the program starts, as a DOS user loads one: unset or "slirp" gives the embedded user-mode
// network, "tap:NAME" a TAP device, "slip:DEVICE" a serial line.
#pragma once

#include <poll.h>

#include <cstdint>
#include <vector>

namespace wattcp {

// Packet-driver classes.
constexpr int kClassEthernet = 1;
constexpr int kClassSerialLine = 6;

// What open gives when the device works but will not take the stack (the stack prints
// "ERROR initializing packet driver" rather than an error number).
constexpr int kDriverRefusesStack = -1;
// Packet-driver error numbers that open gives for the ways a device fails.
constexpr int kErrorNoDevice = 0x02;    // NO_CLASS: no device of that name we may take
constexpr int kErrorNotOfClass = 0x03;  // NO_TYPE: the device is there but of another kind
constexpr int kErrorInUse = 0x0A;       // TYPE_INUSE: another program holds the device
constexpr int kErrorCannotSet = 0x0D;   // CANT_SET: the device refuses the settings asked for

// A frame device (its frames as its class has them). Received frames reach the stack through
// DeliverFrame, from inside service (or, for a test's device, whenever the test injects them); they
// are copied there.
struct PacketDriver {
    const char* name;
    int driverClass;
    // The address on the device's network that stands for this machine, where the stack takes
    // 127.0.0.1 (and the name localhost); 0 when there is none and loopback stays refused.
    uint32_t thisMachine;
    // Takes the device: 0, or the driver's error number (the stack prints it and halts).
    int (*open)();
    // The card's Ethernet address; false when it cannot be read. A serial line has none and
    // gives six zero bytes, as its drivers leave the buffer.
    bool (*readAddress)(uint8_t mac[6]);
    // Sends one frame; false when the device did not take it.
    bool (*send)(const uint8_t* frame, int length);
    // Before a wait: appends the descriptors the device wants watched, with their events, and
    // lowers *timeoutMs (< 0: none) to the device's next timer.
    void (*fillPoll)(std::vector<pollfd>& fds, int* timeoutMs);
    // After the wait: does the device's work on the descriptors it appended (count of them,
    // revents filled in), delivering what it received.
    void (*service)(const pollfd* fds, int count);
    // Gives the device back; false when it would not be released.
    bool (*release)();
};

// The driver MIVO_PKTDRV names; nullptr when there is none by that name.
const PacketDriver* FindPacketDriver();
// Tests: FindPacketDriver gives this one instead (nullptr: the environment's again).
void UsePacketDriver(const PacketDriver* driver);

// The embedded user-mode network (libslirp).
extern const PacketDriver slirpDriver;
// A Linux TAP device (MIVO_PKTDRV=tap:NAME[,MAC]).
extern const PacketDriver tapDriver;
// Reads "NAME[,hh:hh:hh:hh:hh:hh]" into the TAP driver's device name and Ethernet address;
// false when the text is no such thing (the name empty or too long, the address malformed).
bool ChooseTapDevice(const char* text);
// A serial line running SLIP (MIVO_PKTDRV=slip:DEVICE[,BAUD][,rtscts]).
extern const PacketDriver slipDriver;
// Reads "DEVICE[,BAUD][,rtscts]" into the serial driver's line; false when the text is no such
// thing (the device empty or too long, the speed not a number, an unknown option).
bool ChooseSlipLine(const char* text);

}  // namespace wattcp
