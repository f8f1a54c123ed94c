"""Reads the disassembly of a DLL or shared library (objdump -d) and fails if
a function makes an access to its stack frame that needs more alignment than
the function ensures for itself.

The stack of a call into the DLL is only as aligned as the Windows ABI
promises: 4 bytes on 32-bit Windows, 16 on 64-bit. Legacy SSE instructions
with a memory operand and the aligned moves (movdqa, vmovaps, ...) fault on
an address that is not aligned to the vector's size, so every function that
uses them on its frame must realign it first (and $-16/$-32/$-64, %esp/%rsp).
32-bit Linux builds are held to the same 4 bytes, for hosts built by other
compilers.

Usage: check_stack_alignment.py OBJDUMP LIBRARY
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.+)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$")
REALIGN = re.compile(r"and\s+\$0x(f+)([0-9a-f]0),%[er]sp")
STACK = re.compile(r"\(%[er]sp[,)]")
FRAME = re.compile(r"\(%[er]bp[,)]")
# %ebp and %rbp address the frame only where the function made them its
# frame pointer; elsewhere they are registers like any other.
FRAME_POINTER = re.compile(r"^(mov\s+%([er])sp,%\2bp|lea\s+\S*\(%([er])sp\),%\3bp)$")

# Legacy SSE instructions that take an unaligned memory operand.
UNALIGNED_LEGACY = re.compile(
    r"^(movdqu|movups|movupd|lddqu|movq|movd|movss|movsd|movlp[sd]|movhp[sd]|pinsr[bwdq]|"
    r"pextr[bwdq]|extractps|insertps|pmov[sz]x\w+|cvt\w+|u?comis[sd]|\w+s[sd]|movddup|"
    r"pbroadcast\w+|fxsave|fxrstor|ldmxcsr|stmxcsr)$")
ALIGNED_MOVE = re.compile(r"^v?(movdqa(32|64)?|movap[sd]|movnt(dq|dqa|ps|pd))$")

# The alignment the stack has on entry, by the ABI.
ENTRY_ALIGNMENT = {4: 4, 8: 16}


def required_alignment(mnemonic, operands):
    """The alignment an access to memory needs, or 0 for none."""
    size = (64 if "%zmm" in operands else 32 if "%ymm" in operands else
            16 if "%xmm" in operands else 0)
    if size == 0:
        return 0
    if ALIGNED_MOVE.match(mnemonic):
        return size
    if not mnemonic.startswith("v") and not UNALIGNED_LEGACY.match(mnemonic):
        return size
    return 0


def main(objdump, dll):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", dll], check=True,
                             capture_output=True, text=True).stdout
    pointer_size = 8 if re.search(r"file format \S*x86-64", listing) else 4
    faults = []
    checked = 0
    entry = ENTRY_ALIGNMENT[pointer_size]
    name, realigned, frame_pointer = None, entry, 0
    for line in listing.splitlines():
        match = FUNCTION.match(line)
        if match:
            name, realigned, frame_pointer = match.group(1), entry, 0
            continue
        match = INSTRUCTION.match(line)
        if not match or name is None:
            continue
        mnemonic, operands = match.groups()
        instruction = f"{mnemonic} {operands}"
        align = REALIGN.search(instruction)
        if align:
            realigned = max(realigned, 0x100 - int(align.group(2), 16))
            continue
        if FRAME_POINTER.match(instruction):
            # As aligned as the stack was where it was set: MinGW sets it
            # before realigning, GCC for Linux after.
            frame_pointer = realigned
            continue
        if STACK.search(operands):
            alignment = realigned
        elif frame_pointer and FRAME.search(operands):
            alignment = frame_pointer
        else:
            continue
        needed = required_alignment(mnemonic, operands)
        if needed:
            checked += 1
            if needed > alignment:
                faults.append(f"{name}: {instruction} needs {needed}-byte alignment, "
                              f"the frame has {alignment}")
    for fault in faults:
        print(fault)
    print(f"{checked} aligned vector accesses to stack frames, {len(faults)} without alignment")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
