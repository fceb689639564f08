#!/usr/bin/perl
# An independent reader and writer of Palm database files, used by the
# database tests to check our files against someone else's idea of the
# format.
#
#   pdb_oracle.pl dump FILE    prints the database in a plain line format
#   pdb_oracle.pl write FILE   writes a fixed sample database
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;

my ($mode, $file) = @ARGV;
die "usage: $0 dump|write FILE\n" unless defined $file;

# File attribute bits under the names the reader gives them.
my @db_bits = (
    [ 'ResDB', 0x0001 ], [ 'ReadOnly', 0x0002 ], [ 'AppInfoDirty', 0x0004 ],
    [ 'Backup', 0x0008 ], [ 'OKToInstallNewer', 0x0010 ], [ 'ResetAfterInstall', 0x0020 ],
    [ 'CopyPrevention', 0x0040 ], [ 'Stream', 0x0080 ], [ 'Hidden', 0x0100 ],
    [ 'LaunchableData', 0x0200 ], [ 'Recyclable', 0x0400 ], [ 'Bundle', 0x0800 ],
    [ 'Open', 0x8000 ],
);
my @rec_bits = ([ 'Delete', 0x80 ], [ 'Dirty', 0x40 ], [ 'Busy', 0x20 ], [ 'Secret', 0x10 ]);

if ($mode eq 'dump') {
    my $pdb = Palm::PDB->new;
    $pdb->Load($file);
    my $attr = 0;
    for my $b (@db_bits) { $attr |= $b->[1] if $pdb->{attributes}{ $b->[0] }; }
    printf "name=%s\n", $pdb->{name};
    printf "type=%s creator=%s version=%d attributes=%04x\n", $pdb->{type}, $pdb->{creator},
        $pdb->{version}, $attr;
    # The info blocks as the reader cut them out of the file ("-" for none).
    printf "appinfo=%s sortinfo=%s\n",
        map { defined $_ ? unpack('H*', $_) : '-' } $pdb->{appinfo}, $pdb->{sort};
    my @records = @{ $pdb->{records} || [] };
    printf "count=%d\n", scalar @records;
    my $i = 0;
    for my $r (@records) {
        my $a = 0;
        for my $b (@rec_bits) { $a |= $b->[1] if $r->{attributes}{ $b->[0] }; }
        printf "record %d attr=%02x category=%d id=%d data=%s\n", $i++, $a,
            $r->{category} // 0, $r->{id}, unpack('H*', $r->{data});
    }
} elsif ($mode eq 'write') {
    my $pdb = Palm::Raw->new;
    $pdb->{name} = 'Written by Perl';
    $pdb->{type} = 'Data';
    $pdb->{creator} = 'VxRb';
    $pdb->{version} = 3;
    $pdb->{attributes}{backup} = 1;
    $pdb->{attributes}{'read-only'} = 1;
    my @samples = (
        [ "#NM#Bank#BT#Memo#FM#!SF3\0", 5, 0, 0x000101 ],
        [ "", 0, 0, 0x000102 ],
        [ "Title\0one\0\0\0\0\0\0\0\0\0\0", 1, 1, 0x000103 ],
        [ "x" x 300, 15, 0, 0xABCDEF ],
    );
    for my $s (@samples) {
        my $rec = $pdb->append_Record;
        $rec->{data} = $s->[0];
        $rec->{category} = $s->[1];
        $rec->{attributes}{private} = 1 if $s->[2];
        $rec->{id} = $s->[3];
    }
    $pdb->Write($file);
} else {
    die "unknown mode $mode\n";
}
