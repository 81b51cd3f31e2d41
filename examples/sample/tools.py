import json


class Report:
    def __init__(self, rows):
        self.rows = rows

    def total(self):
        return sum(row["price"] for row in self.rows)


def load(path):
    with open(path) as handle:
        return Report(json.load(handle))
