#!/usr/bin/perl
# msi-summary.pl OLD-CODE NEW-CODE LOW HIGH FIXED FILE.msi
# Rewrites an MSI's summary information in place: its package code OLD-CODE
# becomes NEW-CODE (the same length), and each time stamp (a VT_FILETIME,
# type 0x40) between LOW and HIGH becomes FIXED (FILETIMEs: 100 ns since
# 1601). Fails unless it finds the code and two times (created, saved); a
# stale copy of the summary that libmsi leaves in a free sector of the file
# holds them too, and is rewritten alike.
use strict;
use warnings;
my ($old, $new, $low, $high, $fixed, $file) = @ARGV;
die "usage: msi-summary.pl OLD-CODE NEW-CODE LOW HIGH FIXED FILE.msi\n" unless defined $file;
die "the codes differ in length\n" unless length($old) == length($new);
open(my $in, '<:raw', $file) or die "$file: $!\n";
my $bytes = do { local $/; <$in> };
close($in);
my $codes = ($bytes =~ s/\Q$old\E/$new/g);
my $times = ($bytes =~ s/\x40\0\0\0(.{8})/my $t = unpack("Q<", $1);
                $t >= $low && $t <= $high ? "\x40\0\0\0" . pack("Q<", $fixed) : $&/gse);
die "$file: package code found ${\($codes || 0)} times, time stamps ${\($times || 0)} times\n"
  unless $codes >= 1 && $times >= 2;
open(my $out, '>:raw', $file) or die "$file: $!\n";
print $out $bytes or die "$file: $!\n";
close($out) or die "$file: $!\n";
