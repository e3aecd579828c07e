#!/usr/bin/perl
# msi-summary.pl FILE.msi OLD-CODE NEW-CODE [LOW HIGH FIXED]
# Rewrites an MSI's summary information in place: its package code OLD-CODE
# becomes NEW-CODE (of the same length), and with LOW HIGH FIXED, each time
# stamp (a VT_FILETIME, type 0x40) between LOW and HIGH becomes FIXED
# (FILETIMEs: 100 ns since 1601). Fails unless it finds the code, and the two
# times (created, saved) when asked to; a stale copy of the summary that
# libmsi leaves in a free sector of the file holds them too, and is
# rewritten alike.
use strict;
use warnings;
my ($file, $old, $new, $low, $high, $fixed) = @ARGV;
die "usage: msi-summary.pl FILE.msi OLD-CODE NEW-CODE [LOW HIGH FIXED]\n" unless defined $new;
die "the codes differ in length\n" unless length($old) == length($new);
open(my $in, '<:raw', $file) or die "$file: $!\n";
my $bytes = do { local $/; <$in> };
close($in);
my $codes = ($bytes =~ s/\Q$old\E/$new/g) || 0;
die "$file: the package code $old is not in it\n" unless $codes >= 1;
if (defined $fixed) {
  my $times = ($bytes =~ s/\x40\0\0\0(.{8})/my $t = unpack("Q<", $1);
                  $t >= $low && $t <= $high ? "\x40\0\0\0" . pack("Q<", $fixed) : $&/gse) || 0;
  die "$file: $times time stamps of the summary found, not 2 or more\n" unless $times >= 2;
}
open(my $out, '>:raw', $file) or die "$file: $!\n";
print $out $bytes or die "$file: $!\n";
close($out) or die "$file: $!\n";
