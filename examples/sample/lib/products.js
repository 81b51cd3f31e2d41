const catalogue = [
  { id: '1', name: 'Kettle', price: 2599 },
  { id: '2', name: 'Teapot', price: 1899 },
];

function all() {
  return catalogue;
}

function find(id) {
  return all().find(p => p.id === id);
}

module.exports = { all, find };
