#!/usr/bin/env python3
"""make_seeds.py - writes the seed corpus of every fuzz target to
tests/fuzz/corpus/<target>/.

The targets read their inputs through libFuzzer's FuzzedDataProvider: texts
from the front of the input (a backslash followed by any other character ends
a text, a doubled backslash stands for one), numbers and flags from the back.
Seed lays an input out in that way, so that each seed says in plain words
which case it starts the fuzzer from.  Run it after changing what a target
reads; the seeds it writes are committed.
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    """An input in the layout that FuzzedDataProvider reads."""

    def __init__(self):
        self.front = bytearray()
        self.back = []  # bytes in the order in which they are consumed

    def text(self, s):
        """A text read by ConsumeRandomLengthString."""
        b = s.encode('latin-1') if isinstance(s, str) else bytes(s)
        self.front += b.replace(b'\\', b'\\\\') + b'\\\x01'
        return self

    def rest(self, s):
        """The bytes read by ConsumeRemainingBytes; must come last."""
        self.front += s.encode('latin-1') if isinstance(s, str) else bytes(s)
        return self

    def num(self, value, lo, hi):
        """A number read by ConsumeIntegralInRange(lo, hi)."""
        span = hi - lo
        v = value - lo
        nbytes = 0
        while nbytes < 8 and (span >> (8 * nbytes)) > 0:
            nbytes += 1
        # The first byte consumed is the most significant one.
        for k in reversed(range(nbytes)):
            self.back.append((v >> (8 * k)) & 0xFF)
        return self

    def u32(self, value):
        """A number read by ConsumeIntegral<uint32_t>."""
        return self.num(value, 0, 0xFFFFFFFF)

    def u8(self, value):
        return self.num(value, 0, 255)

    def flag(self, on):
        return self.u8(1 if on else 0)

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def write(target, seeds):
    d = os.path.join(HERE, 'corpus', target)
    os.makedirs(d, exist_ok=True)
    for name in os.listdir(d):
        os.remove(os.path.join(d, name))
    for name, seed in seeds.items():
        with open(os.path.join(d, name), 'wb') as f:
            f.write(seed.bytes() if isinstance(seed, Seed) else seed)


CONTRACT = ["81047", "0001", "A", "0310010000012", "C0001", "1", "1", "1", "100.0", "1",
            "01", "1", "01", "100.0", "01", "I05", "XXXXXXX", "X", "XX", "XX", "XXXX",
            "20030101", "20040630", "2A", "10", "100.0", "XX", "XX", "XXXXX", "XX", "XX",
            "XXXXX"]
CONTRACT_WIDTHS = [5, 4, 1, 13, 20, 1, 1, 1, 5, 1, 2, 1, 2, 5, 2, 3, 7, 1, 2, 2, 4, 8, 8, 2,
                   2, 5, 2, 2, 5, 2, 2, 5]
PERSON = ["81046", "0154", "1211000000018", "19650415", "1", "2826", "10", "X", "X", "1",
          "19950901", "01", "1150", "11", "C100", "F300", "01", "X", "99991231", "XX", "1",
          "11A", "9999999"]
PERSON_WIDTHS = [5, 4, 13, 8, 1, 4, 2, 1, 1, 1, 8, 2, 4, 2, 4, 4, 2, 1, 8, 2, 1, 3, 7]


def fixed(values, widths):
    return ''.join(v.ljust(w) for v, w in zip(values, widths))


def split_seeds():
    seeds = {}
    csv = ','.join(CONTRACT)
    seeds['csv_plain'] = Seed().num(32, 1, 40).num(0, 0, 3).text(csv)
    seeds['csv_quoted'] = Seed().num(32, 1, 40).num(0, 0, 3).text(
        ','.join('"%s"' % v for v in CONTRACT))
    seeds['csv_quote_error'] = Seed().num(5, 1, 40).num(0, 0, 3).text('81099,"1001"x,AB12,AA,123')
    seeds['csv_inner_quote'] = Seed().num(3, 1, 40).num(0, 0, 3).text('a,b"c,d",e,f')
    seeds['csv_extra_values'] = Seed().num(3, 1, 40).num(0, 0, 3).text('a,b,c,d,e')
    gen = Seed().num(5, 1, 40).num(1, 0, 3).num(5, 1, 5)
    for j, v in enumerate(['81099', 'a,b', '', 'x y', '"']):
        if j < 5:
            gen.flag(j % 2 == 1)
        gen.text(v)
    seeds['csv_generated'] = gen
    seeds['tabs'] = Seed().num(23, 1, 40).num(2, 0, 3).text('\t'.join(PERSON))
    seeds['tabs_extra'] = Seed().num(3, 1, 40).num(2, 0, 3).text('a\tb\tc\td\t')
    fixed_seed = Seed().num(23, 1, 40).num(3, 0, 3)
    widths = PERSON_WIDTHS + [1] * (40 - len(PERSON_WIDTHS))
    for w in widths:
        fixed_seed.num(min(w, 12), 1, 12)
    seeds['fixed'] = fixed_seed.text(fixed(PERSON, [min(w, 12) for w in PERSON_WIDTHS]))
    short = Seed().num(5, 1, 40).num(3, 0, 3)
    for w in [5, 4, 6, 2, 3] + [1] * 35:
        short.num(w, 1, 12)
    seeds['fixed_short'] = short.text('810991001AB12  AA12 \t')
    seeds['nul_byte'] = Seed().num(5, 1, 40).num(0, 0, 3).text('\x00after,the,nul')
    return seeds


def dates_seeds():
    seeds = {}
    texts = [('29/02/2004', '1/3/2004', '20040301'), ('99/99/9999', '99-99-9999', '99999999'),
             ('31/04/2004', '01/02-2004', ' 1/ 2/2004'), ('', '31/12/9999', '-1/-2/-300'),
             ('29/02/1900', '2-29-2004', '19000229')]
    for k, (a, b, c) in enumerate(texts):
        seeds['texts_%d' % k] = (Seed().text(a).text(b).text(c).num(2004, 1000, 9999)
                                 .num(2, 0, 99).num(29, 0, 99).num(k % 5, 0, 4).flag(k % 2)
                                 .flag(k % 3 == 0))
    seeds['all_nines'] = (Seed().text('').text('').text('').num(9999, 1000, 9999).num(99, 0, 99)
                          .num(99, 0, 99).num(4, 0, 4).flag(1).flag(1))
    return seeds


def mask_choices(text):
    """The bytes with which matching_mask picks the literal "?c" for each
    character: a character that only a literal matches takes none."""
    s = Seed()
    for c in text:
        if c.isascii() and (c.isalnum() or c in ' \t\n\v\f\r'):
            s.num(0, 0, 2)
    return s.back


def checks_seeds():
    seeds = {}
    cases = [('1/2/2004', 'n?/n?/nnnn', '0310010000012', '100.0'),
             ('ab', 'CC', 'XX10010000015', '099.9'),
             ('A-1 x', 'Aw', '1234567890128', 'abcde'),
             ('12', 'nN', '', '')]
    for k, (text, mask, b, c) in enumerate(cases):
        s = Seed().text(text).text(mask)
        for _ in range(len(mask)):
            s.flag(1)  # every mask byte is read as it stands
        s.back += mask_choices(text)  # the mask built to match
        if len(text) > 1:
            s.num(0, 0, len(text) - 1)  # the wrong class goes to the first place
        s.num(0, 0, 1)
        s.back += mask_choices(text[1:])
        s.text(text + ' /9AB\x80').text(b).text(c)
        s.num(k % 2, 0, 1).num(k, -3, 60).num(3, -3, 60).flag(1).num(k, 0, 7)
        for _ in range(3):  # the three fields' range, length and decimal tests
            s.u32(k).flag(0).num(0, 0, 50).num(20, 0, 50)
        seeds['case_%d' % k] = s
    return seeds


def ini_seeds():
    seeds = {}
    inf = ('[Flags]\r\nDataStructureError=Zero length line\r\n\r\n[Main]\r\nExitCode=0\r\n'
           'NumberOfRecords=5\r\n\r\n')
    ctl = ('; control file\n[Institution]\nVORAID=1001\n\n[Contact]\nName = Smith\nEmail=\n'
           'Url=a=b\n[Contact]\nName=second\n[broken\n;note=1\n')
    seeds['inf'] = Seed().num(0, 0, 6).num(0, 0, 5).text('1').num(32, 0, 40).rest(inf)
    seeds['ctl_duplicates'] = Seed().num(4, 0, 6).num(2, 0, 5).text('A. Clerk').num(5, 0, 40) \
        .rest(ctl)
    seeds['value_line_ends'] = Seed().num(3, 0, 6).num(0, 0, 5).text(
        '\nIllegal character (\t) in Data File, Line 2 at position 11.\r\nProcessing\n') \
        .num(10, 0, 40).rest('[Flags]\nExitCode=1')
    seeds['nul_and_cr'] = Seed().num(1, 0, 6).num(1, 0, 5).text('v').num(1, 0, 40).rest(
        '[MAIN]\r\nexitcode=a\x00b\r\r\nk\r=1\r\n[x]junk\r\n=empty name\r\n')
    seeds['long_line'] = Seed().num(6, 0, 6).num(5, 0, 5).text('x' * 200).num(40, 0, 40).rest(
        '[x]\nk=' + 'y' * 3000 + '\n')
    return seeds


def catalogue_bytes(entries, announced=None):
    n = len(entries) if announced is None else announced
    out = struct.pack('>I', n)
    for rule, _ in entries:
        out += struct.pack('>I', rule)
    for _, msg in entries:
        out += msg.encode('latin-1')[:32].ljust(32, b'\x00')
    return out


def catalogue_seeds():
    rules = ('Rule,Field,Severity,Short,Long\n10002,INSTID,99,Institution not listed,'
             '"INSTID, the institution, is not in the list"\n10005,CODE,9,x,"y"\n99,a\n')
    good = catalogue_bytes([(10002, 'Institution not listed'), (10005, 'Code ZZ\x00junk'),
                            (10002, 'second occurrence')])
    seeds = {}
    seeds['good'] = Seed().flag(0).u32(10005).text(rules).rest(good)
    seeds['dump_mode'] = Seed().flag(1).u32(7).text(rules).rest(good)
    seeds['truncated'] = Seed().flag(0).u32(10005).text(rules).rest(good[:60])
    seeds['huge_count'] = Seed().flag(0).u32(1).text('').rest(
        struct.pack('>III', 4000000000, 10002, 10005))
    seeds['empty'] = Seed().flag(0).u32(0).text('\n').rest(struct.pack('>I', 0))
    seeds['short_header'] = Seed().flag(0).u32(0).text('x').rest(b'\x00\x00')
    return seeds


def reference_seeds():
    seeds = {}
    entries = ('F01,81099,Record\nF02,1001,a\n"F02","1002","b"\nF04,AA,x\nF04,BB\n'
               'Abbrev,Code,Desc\nf02,lower,case\nF03,"a,b",c,d\nno comma line\n')
    seeds['entries'] = (Seed().flag(1).flag(1).num(128, -4, 300).flag(0).flag(0)
                        .text('P,AB1,Town\n').text('V,1001,Physics\r\nV,1002,Chemistry')
                        .rest(entries))
    seeds['small_unit'] = (Seed().flag(1).flag(1).num(3, -4, 300).flag(1).flag(1)
                           .text('P,' + 'A' * 40 + ',x\n').text('').rest(entries))
    seeds['zero_unit'] = (Seed().flag(0).flag(0).num(0, -4, 300).flag(0).flag(0).text('')
                          .text('').rest('F02,' + 'c' * 600 + ',long\n' * 3))
    many = ''.join('F0%d,%04d,x\n' % (k % 4 + 1, k) for k in range(300))
    seeds['many_codes'] = (Seed().flag(0).flag(0).num(128, -4, 300).flag(0).flag(0).text('')
                           .text('').rest(many))
    seeds['long_piece'] = (Seed().flag(0).flag(0).num(16, -4, 300).flag(0).flag(1).text('')
                           .text('').rest('F01,' + 'z' * 5000 + '\nF02,after,x\n'))
    return seeds


def line_seeds(values, widths):
    seeds = {}
    csv = ','.join(values)
    for fmt, name, line in [(1, 'csv', csv), (2, 'tabs', '\t'.join(values)),
                            (3, 'fixed', fixed(values, widths))]:
        seeds[name] = (Seed().num(fmt, 1, 3).flag(0).flag(0).flag(0).flag(0).num(10, 0, 100)
                       .u8(0).num(0, 0, 3).flag(0).rest(line))
    # Verbose, database layout and explained, every country switch, the
    # first rule of the catalogue ignored.
    seeds['csv_quoted_verbose'] = (Seed().num(1, 1, 3).flag(1).flag(0).flag(1).flag(1)
                                   .num(0, 0, 100).u8(0x3F).num(1, 0, 3).num(0, 0, 48).flag(0)
                                   .rest(','.join('"%s"' % v for v in values)))
    bad = list(values)
    bad[1] = '9999'
    bad[3] = 'AB'
    seeds['csv_bad_values'] = (Seed().num(1, 1, 3).flag(0).flag(1).flag(0).flag(0).num(9, 0, 100)
                               .u8(1).num(0, 0, 3).flag(0).rest(','.join(bad)))
    seeds['dump_mode'] = (Seed().num(3, 1, 3).flag(0).flag(0).flag(0).flag(1).num(10, 0, 100)
                          .u8(0x10).num(0, 0, 3).flag(1).u8(42).rest(fixed(bad, widths)))
    seeds['short_line'] = (Seed().num(1, 1, 3).flag(0).flag(0).flag(0).flag(0).num(10, 0, 100)
                           .u8(2).num(0, 0, 3).flag(0).rest(','.join(values[:5])))
    return seeds


def report_seeds():
    """Reports of each layout: the first byte says which (bit 0 -x, bit 1 -r,
    bit 2 -h, bit 3 -v, bit 4 the layout read from the heading)."""
    pad = ' ' * 24
    heading = '\n\n%-8s %-16s %-3s %-8s %-6s %-4s  %s\n' % (
        'Record', 'ID', 'Fld', 'Abbrev', 'Error', 'Sev.', 'Data')
    heading_x = '\n\n%-8s %-16s %-3s %-8s %-6s %-4s %-32s  %s\n' % (
        'Record', 'ID', 'Fld', 'Abbrev', 'Error', 'Sev.', 'Error Text', 'Data')
    heading_h = '\n\n%-8s %-16s %-3s %-8s %-6s %-4s %100s\n' % (
        'Record', 'ID', 'Fld', 'Abbrev', 'Error', 'Sev.', 'Data')
    structure = ('\ndata.csv         Line 00000021: Data Structure Error Zero length '
                 'line(ln= 00000021) in Data File.\n'
                 '\ndata.csv         Line 00000023: Data Structure Error \n'
                 'Illegal character (\x01) in Data File, Line 23 at position 6.\n'
                 'Processing terminated due to illegal character.\n\n')
    line = '00000011 9510079909546    015 SSOBS    025394 0099 %s <%s>' + pad + '\n'
    raw = '00000011 9510079909546    47 015 SSOBS    025394 0099 %s <%s>          \n'
    return {
        'standard': bytes([0]) + (heading + line % ('', 'XX') + structure).encode('latin-1'),
        'explain': bytes([1]) + (heading_x + line % ('SSOBS XX needs TERMS 3', 'X <X>')).encode(
            'latin-1'),
        'raw': bytes([3]) + (raw % ('SSOBS XX needs TERMS 3', 'XX') + structure).encode('latin-1'),
        'database': bytes([4]) + (heading_h + line % ('', '%100s' % 'XX')).encode('latin-1'),
        'verbose': bytes([8]) + (heading + '00000001 9510079909546    001 RECID    000000 0000  '
                                 '<81047>' + pad + '\n').encode('latin-1'),
        'from_heading': bytes([16]) + (heading_x + line % ('No error for 00000000           ',
                                                           '\xe9')).encode('latin-1'),
    }


def main():
    write('fuzz_split', split_seeds())
    write('fuzz_dates', dates_seeds())
    write('fuzz_checks', checks_seeds())
    write('fuzz_ini', ini_seeds())
    write('fuzz_catalogue', catalogue_seeds())
    write('fuzz_reference', reference_seeds())
    write('fuzz_contract_line', line_seeds(CONTRACT, CONTRACT_WIDTHS))
    write('fuzz_person_line', line_seeds(PERSON, PERSON_WIDTHS))
    write('fuzz_report', report_seeds())
    return 0


if __name__ == '__main__':
    sys.exit(main())
